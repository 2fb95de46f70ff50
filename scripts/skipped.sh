#!/usr/bin/env bash
# Lists each test that CTest skipped with its reason, from the JUnit file of the run
# (ctest --output-junit FILE): the text after GoogleTest's "Skipped" line, or else the last line a
# test printed (scripts that skip with 77 end with why), or else what CTest noted.
# Usage: scripts/skipped.sh JUNIT-FILE
set -euo pipefail
[ -r "${1:-}" ] || { echo "usage: $0 JUNIT-FILE" >&2; exit 2; }
awk '
function attribute(line, key,    at) {
    if (!match(line, key "=\"[^\"]*\""))
        return ""
    return unescape(substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3))
}
function unescape(text) {
    gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
    gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
    return text
}
function keep(piece) {
    if (piece == "" || index("; " reasons "; ", "; " piece "; "))
        return
    reasons = reasons == "" ? piece : reasons "; " piece
}
function output(line) {
    line = unescape(line)
    if (line ~ /: Skipped$/) {
        collecting = 1; piece = ""
        return
    }
    if (collecting) {
        if (line == "" || line ~ /^\[  SKIPPED \]/) {
            collecting = 0; keep(piece)
        } else {
            piece = piece == "" ? line : piece " " line
        }
        return
    }
    if (line ~ /[^ \t]/)
        last = line
}
/<testcase / {
    name = attribute($0, "name"); sub(/ +# GetParam\(\) = .*$/, "", name)
    skipped = 0; inside = 0; collecting = 0; reasons = ""; last = ""; noted = ""
}
/<skipped / { skipped = 1; noted = attribute($0, "message") }
{
    line = $0
    if (!inside && index(line, "<system-out>")) {
        inside = 1; line = substr(line, index(line, "<system-out>") + 12)
    }
    if (inside) {
        if (index(line, "</system-out>")) {
            inside = 0; line = substr(line, 1, index(line, "</system-out>") - 1)
            if (line != "") output(line)
            if (collecting) { collecting = 0; keep(piece) }
        } else {
            output(line)
        }
    }
}
/<\/testcase>/ {
    if (skipped) {
        if (reasons == "") reasons = last != "" ? last : noted
        list[++count] = "  " name ": " reasons
    }
}
END {
    if (count == 0)
        exit
    print "Skipped tests (" count "), and why:"
    for (i = 1; i <= count; ++i)
        print list[i]
}
' "$1"
