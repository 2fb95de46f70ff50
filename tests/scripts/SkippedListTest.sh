#!/usr/bin/env bash
# Runs CTest on a small project of its own whose tests skip as the suite's do (GoogleTest's
# "Skipped" text, a script's exit 77) or pass or fail, and checks what scripts/skipped.sh lists.
#   SkippedListTest.sh <skipped.sh>
set -uo pipefail
skipped="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.19)
project(skips NONE)
enable_testing()
add_test(NAME Suite.GoogleTestSkip COMMAND printf [==[[ RUN      ] Suite.GoogleTestSkip\nSuiteTest.cpp:12: Skipped\nneeds pure-ftpd & <a namespace>\nof its own\n\n[  SKIPPED ] Suite.GoogleTestSkip (0 ms)\n[  SKIPPED ] 1 test, listed below:\n]==])
add_test(NAME "Rows/Case.Each/Row  # GetParam() = a row" COMMAND printf [==[x.cpp:3: Skipped\nneeds root\n[  SKIPPED ] Rows/Case.Each/Row (0 ms)\n]==])
add_test(NAME Script.ExitsWith77 COMMAND sh -c "echo 'Unpacking'; echo 'hands folders to another user, which needs root'; exit 77")
add_test(NAME Script.SilentSkip COMMAND sh -c "exit 77")
add_test(NAME Suite.Passes COMMAND printf "[  PASSED  ] 1 test.\\n")
add_test(NAME Suite.Fails COMMAND sh -c "echo 'x.cpp:9: Skipped'; echo 'not a skip'; exit 1")
set_tests_properties(Suite.GoogleTestSkip "Rows/Case.Each/Row  # GetParam() = a row" PROPERTIES
                     SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
set_tests_properties(Script.ExitsWith77 Script.SilentSkip PROPERTIES SKIP_RETURN_CODE 77)
PROJECT
cmake -S "$work" -B "$work/build" >/dev/null || exit 1
(cd "$work/build" && ctest --output-junit "$work/junit.xml" >/dev/null 2>&1)
listed="$("$skipped" "$work/junit.xml")" || { echo "FAIL: $skipped failed"; exit 1; }
expected="Skipped tests (4), and why:
  Suite.GoogleTestSkip: needs pure-ftpd & <a namespace> of its own
  Rows/Case.Each/Row: needs root
  Script.ExitsWith77: hands folders to another user, which needs root
  Script.SilentSkip: SKIP_RETURN_CODE=77"
# CTest may list the tests in the order they ended.
if [ "$(sort <<<"$listed")" != "$(sort <<<"$expected")" ]; then
    printf 'FAIL: listed\n%s\nexpected\n%s\n' "$listed" "$expected"
    exit 1
fi
echo "PASS"
