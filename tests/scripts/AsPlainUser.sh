#!/bin/bash
# Runs a test program as the user nobody, the way a user without root runs the suite: no LANG, a bare PATH.
# Changing user takes root: run otherwise, this is skipped (77), as the suite then runs as a plain user anyway.
# Also skipped when a case it runs skips, since it names what is missing.
# The program's folder, each FOLDER (the checkout and the build, whose files the cases read) and the FTP peers
# must be reached by nobody. Run from a checkout in root's home (mode 0700), they are not: the cases then run in
# a mount namespace of their own in which each folder on the way that nobody may not pass is an empty one that
# they may pass (0711), with only the entries on the way bound in from the real folder.
# Usage: AsPlainUser.sh [--reach FOLDER]... PROGRAM [ARGUMENT...]
if [ "$(id -u)" != 0 ]; then
    echo "runs the cases as the user nobody, which needs root; run as $(id -un) they run as $(id -un) directly"
    exit 77
fi
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
reach=()
while [ "${1:-}" = --reach ]; do
    reach+=("$2")
    shift 2
done
reach+=("$(dirname -- "$1")")
[ -n "$PAGELARK_FTP_PEERS" ] && reach+=("$PAGELARK_FTP_PEERS")

# The real folders that were covered, by their names with a slash at the end: their places in a folder of root's
# own, where they are bound first.
declare -A real=()
stage=

# Makes the way to the folder $1 passable for nobody in this mount namespace.
reach() {
    local target parent="" path part
    target="$(realpath -e -- "$1")" || return 1
    local -a parts
    IFS=/ read -ra parts <<<"${target#/}"
    for part in "${parts[@]}"; do
        path="$parent/$part"
        if [ -n "${real[$parent/]:-}" ] && [ ! -e "$path" ]; then
            # In a covered folder: bound in from the real one.
            mkdir -- "$path" && mount --bind -- "${real[$parent/]}/$part" "$path" || return 1
        fi
        if [ "$path" != "$target" ] && [ -z "${real[$path/]:-}" ] && ! "${as_nobody[@]}" test -x "$path"; then
            if [[ "$stage/" == "$path/"* ]]; then
                echo "$stage, where the folders on the way are kept, lies in $path itself" >&2
                return 1
            fi
            real[$path/]="$stage/${#real[@]}"
            mkdir -- "${real[$path/]}" && mount --bind -- "$path" "${real[$path/]}" &&
                mount -t tmpfs -o mode=0711 tmpfs "$path" || return 1
        fi
        parent="$path"
    done
}

for folder in "${reach[@]}"; do
    if [ -e "$folder" ] && ! "${as_nobody[@]}" test -x "$folder"; then
        if [ -z "$PAGELARK_AS_PLAIN_USER_NAMESPACE" ]; then
            again=()
            for folder in "${reach[@]}"; do
                again+=(--reach "$folder")
            done
            PAGELARK_AS_PLAIN_USER_NAMESPACE=1 exec unshare --mount --propagation private -- bash "$0" "${again[@]}" "$@"
        fi
        if [ -z "$stage" ]; then
            stage="$(mktemp -d)" || exit 1
            # Never removed by a deep removal: the real folders are bound in there.
            trap 'for kept in "$stage"/*; do umount -- "$kept" && rmdir -- "$kept"; done; rmdir -- "$stage"' EXIT
        fi
        reach "$folder" || { echo "could not make $folder reachable for nobody" >&2; exit 1; }
    fi
done
unset PAGELARK_AS_PLAIN_USER_NAMESPACE

environment=(HOME=/nonexistent PATH=/usr/local/bin:/usr/bin:/bin QT_QPA_PLATFORM=offscreen)
[ -n "$PAGELARK_FTP_PEERS" ] && environment+=("PAGELARK_FTP_PEERS=$PAGELARK_FTP_PEERS")
cd / || exit 1
output="$("${as_nobody[@]}" env -i "${environment[@]}" "$@" 2>&1)"
status=$?
printf '%s\n' "$output"
[ "$status" = 0 ] || exit "$status"
if grep -q '^\[  SKIPPED \]' <<<"$output"; then
    exit 77
fi
