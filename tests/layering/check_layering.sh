#!/usr/bin/env bash
# The source folders are layered; each may include only from itself and the folders below it:
#   platform < common < host < link < vti, graph < plugin < orvex       (sim stands beside them)
# host holds what a plug-in sees of the host; orvex is the host program, which loads the plug-in
# at run time and so includes nothing of it, and reaches the instrument library (vti, link) through
# one adapter file only (file_allowed below). Tests and benchmarks may include anything.
#
# Inside the plug-in the subfolders are layered the same way:
#   foundation, interfaces < config < result < live, views < guide < editors, element < shell
# interfaces holds what the test guide window asks of the views and of its element (the view
# factory, the live panel, four-pane and result view interfaces, the guide's configuration and
# result services), so the window reaches the views only through them and the views never
# include the window.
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
    [orvex]="platform common host orvex"
    [sim]="platform common sim"
)
# Single files that may reach further than their folder: the host program's one adapter to the
# instrument library (the answers of headless runs, the stops after a lost link server).
declare -A file_allowed=(
    [orvex/InstrumentLink.cpp]="link vti"
)
# Within plugin/: what each subfolder may include of the others.
declare -A plugin_allowed=(
    [foundation]="foundation"
    [interfaces]="foundation interfaces"
    [config]="foundation interfaces config"
    [result]="foundation interfaces config result"
    [live]="foundation interfaces config result live"
    [views]="foundation interfaces config result views"
    [guide]="foundation interfaces config result guide"
    [editors]="foundation interfaces config guide editors"
    [element]="foundation interfaces config result guide element"
    [shell]="foundation interfaces config result live views guide editors element shell"
)
status=0
includes() {
    grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$1" \
        --include='*.h' --include='*.cpp' --include='*.hpp'
}
for folder in "${!allowed[@]}"; do
    [ -d "$root/$folder" ] || continue
    while IFS=: read -r file line text; do
        target="${text#*\"}"
        target="${target%%/*}"
        # An include without a folder is the file's own neighbour.
        [[ "$text" == *'"'*/*'"'* ]] || continue
        [ -d "$root/$target" ] || continue
        extra="${file_allowed[${file#$root/}]:-}"
        if [[ " ${allowed[$folder]} $extra " != *" $target "* ]]; then
            echo "${file#$root/}:$line: $folder may not include from $target: $text"
            status=1
        fi
    done < <(includes "$root/$folder")
done
for sub in "$root"/plugin/*/; do
    sub="$(basename "$sub")"
    if [ -z "${plugin_allowed[$sub]+set}" ]; then
        echo "plugin/$sub: a plug-in folder without a place in the layers (add it to this check)"
        status=1
        continue
    fi
    while IFS=: read -r file line text; do
        target="${text#*\"}"
        [[ "$target" == plugin/*/* ]] || continue
        target="${target#plugin/}"
        target="${target%%/*}"
        if [[ " ${plugin_allowed[$sub]} " != *" $target "* ]]; then
            echo "${file#$root/}:$line: plugin/$sub may not include from plugin/$target: $text"
            status=1
        fi
    done < <(includes "$root/plugin/$sub")
done
[ $status -eq 0 ] && echo "every include goes to the same or a lower folder"
exit $status
