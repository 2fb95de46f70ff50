#!/usr/bin/env bash
# A test program killed while its fixtures' servers run (tests/support/held): by its id alone, or with its
# whole process group, as a harness's time-out does. Afterwards its private folder must be gone and no
# process it started left, within a bounded wait.
#   KilledProgramTest.sh HELD_SERVERS_PROGRAM pid|group
set -u
program="$1"
how="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/killed-XXXXXX")" || exit 1
output="$work/output"
leftovers=()

# "pid starttime" of each live process below $1, from /proc/*/stat.
descendants() {
    local -A parent=() start=()
    local stat pid rest fields
    for stat in /proc/[0-9]*/stat; do
        read -r rest 2>/dev/null <"$stat" || continue
        pid="${rest%% *}"
        read -ra fields <<<"${rest##*) }"
        parent[$pid]="${fields[1]}"
        start[$pid]="${fields[19]}"
    done
    local -a queue=("$1")
    while [ "${#queue[@]}" -gt 0 ]; do
        local head="${queue[0]}"
        queue=("${queue[@]:1}")
        for pid in "${!parent[@]}"; do
            if [ "${parent[$pid]}" = "$head" ]; then
                echo "$pid ${start[$pid]}"
                queue+=("$pid")
            fi
        done
    done
}

# Whether the process $1 that started at $2 still runs (a zombie has ended).
running() {
    local rest fields
    read -r rest 2>/dev/null <"/proc/$1/stat" || return 1
    read -ra fields <<<"${rest##*) }"
    [ "${fields[19]}" = "$2" ] && [ "${fields[0]}" != Z ]
}

# The processes whose command line or environment names the folder $1.
naming() {
    # Listed before grep starts, so that grep, whose command line names the folder, is not among them.
    local -a files=(/proc/[0-9]*/cmdline /proc/[0-9]*/environ)
    grep -alsF -- "$1" "${files[@]}" | sed 's|^/proc/||; s|/.*||' | sort -u | grep -vxF -e "$$"
}

cleanup() {
    local entry
    for entry in "${leftovers[@]}"; do
        running "${entry%% *}" "${entry##* }" && kill -KILL "${entry%% *}" 2>/dev/null
    done
    [ -z "${folder:-}" ] || rm -rf -- "$folder"
    rm -rf -- "$work"
}
trap cleanup EXIT

# Its own process group, as a harness gives it; setsid execs it, so $! is the program.
PAGELARK_HOLD_SERVERS=1 setsid "$program" --gtest_filter=HeldServers.InsideAProgramThatIsKilled >"$output" 2>&1 &
held=$!
for _ in $(seq 600); do
    grep -q '^HELD$' "$output" && break
    kill -0 "$held" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q '^HELD$' "$output"; then
    kill -KILL -- "-$held" 2>/dev/null
    echo "FAIL: the servers did not start:"
    cat "$output"
    exit 1
fi
folder="$(sed -n 's/^FOLDER //p' "$output")"
grep -E '^(SERVER|MISSING) ' "$output"
mapfile -t leftovers < <(descendants "$held")
echo "the program $held started ${#leftovers[@]} processes"
[ -n "$folder" ] && [ -d "$folder" ] || { echo "FAIL: no private folder: $folder"; exit 1; }

case "$how" in
pid) kill -KILL "$held" ;;
group) kill -KILL -- "-$held" ;;
*) echo "kill by pid or group, not $how"; exit 2 ;;
esac
wait "$held" 2>/dev/null

left() {
    local entry
    for entry in "${leftovers[@]}"; do
        running "${entry%% *}" "${entry##* }" && echo "${entry%% *}"
    done
    naming "$folder"
}
for _ in $(seq 300); do
    [ ! -e "$folder" ] && [ -z "$(left)" ] && break
    sleep 0.1
done
failures=0
if [ -e "$folder" ]; then
    echo "FAIL: the private folder $folder is still there"
    failures=1
fi
for pid in $(left | sort -u); do
    echo "FAIL: still running: $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    failures=1
    kill -KILL "$pid" 2>/dev/null
done
[ "$failures" -eq 0 ] && echo PASS
exit "$failures"
