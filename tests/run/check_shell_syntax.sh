#!/usr/bin/env bash
# Every shell script of the project parses: ./run, the CI entry, the demo and session scripts,
# the test and benchmark scripts, the templates the build turns into scripts. A quote left open
# in a script that no test runs to its end (the demo's steps, say) fails here at once. Each is
# read by the shell its first line names (a sourced script without one: bash), and a script with
# such a line can be run: ./run starts the demo and session scripts itself.
# The scripts are the source tree's files that git knows (tracked, or new and not ignored), else,
# outside a git work tree, every file below the source folder but the build trees.
set -uo pipefail
source_dir="${1:?usage: check_shell_syntax.sh SOURCE_DIR}"
cd "$source_dir" || exit 1

declare -A mode=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    while IFS= read -r line; do
        # "MODE OBJECT STAGE<TAB>PATH"
        mode["${line#*$'\t'}"]="${line%% *}"
    done < <(git ls-files --stage)
    mapfile -t files < <(git ls-files --cached --others --exclude-standard | sort -u)
else
    mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o -path ./.git -prune \
        -o -type f -print | sed 's|^\./||' | sort)
fi

failures=0
checked=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    first=""
    IFS= read -r first <"$f" 2>/dev/null
    shell=""
    case "$first" in
        '#!/usr/bin/env bash'* | '#!/bin/bash'* | '#!/usr/bin/bash'*) shell=bash ;;
        '#!/bin/sh'* | '#!/usr/bin/env sh'*) shell=sh ;;
        '#!'*) continue ;; # another language's script
        *) [[ "$f" == *.sh ]] && shell=bash ;;
    esac
    [ -n "$shell" ] || continue
    checked=$((checked + 1))
    if ! out="$("$shell" -n -- "$f" 2>&1)"; then
        fail "$f does not parse ($shell -n): $out"
    fi
    if [[ "$first" == '#!'* ]]; then
        if [ -n "${mode[$f]:-}" ]; then
            [ "${mode[$f]}" = 100755 ] || fail "$f starts with \"$first\" but git keeps it without the executable bit"
        elif [ ! -x "$f" ]; then
            fail "$f starts with \"$first\" but is not executable"
        fi
    fi
done

# The run script and the demo's are among them, whatever else moved.
[ "$checked" -gt 0 ] || fail "no shell script found below $source_dir"
listed="$(printf '%s\n' "${files[@]}")"
for must in run demo/demo.sh demo/session.sh demo/options.sh; do
    grep -qx -- "$must" <<<"$listed" || fail "$must is not among the files checked"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all $checked shell scripts parse"
