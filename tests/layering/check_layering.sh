#!/usr/bin/env bash
# The source folders are layered; each may include only from itself and the folders below it:
#   platform < common < host < link < vti, graph < plugin < orvex       (sim stands beside them)
# host holds what a plug-in sees of the host; orvex is the host program, which loads the plug-in
# at run time and so includes nothing of it. Tests and benchmarks may include anything.
set -uo pipefail
root="${1:?usage: check_layering.sh SOURCE_DIR}"
declare -A allowed=(
    [platform]="platform"
    [common]="platform common"
    [host]="platform common host"
    [link]="platform common link"
    [vti]="platform common host link vti"
    [graph]="platform common host graph"
    [plugin]="platform common host link vti graph plugin"
    [orvex]="platform common host link vti orvex"
    [sim]="platform common sim"
)
status=0
for folder in "${!allowed[@]}"; do
    [ -d "$root/$folder" ] || continue
    while IFS=: read -r file line text; do
        target="${text#*\"}"
        target="${target%%/*}"
        # An include without a folder is the file's own neighbour.
        [[ "$text" == *'"'*/*'"'* ]] || continue
        [ -d "$root/$target" ] || continue
        if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
            echo "${file#$root/}:$line: $folder may not include from $target: $text"
            status=1
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$root/$folder" \
                 --include='*.h' --include='*.cpp' --include='*.hpp')
done
[ $status -eq 0 ] && echo "every include goes to the same or a lower folder"
exit $status
