# The options of a lab session and of the demo, read in one place: ./run checks them before it
# installs or builds anything, and demo/session.sh and demo/demo.sh read them again when they run
# on their own. Sourced, not run. A bad option or value is refused with a message that names it
# and status 2, as the programs themselves do.

# The programs a session's build puts on PATH: a session's command may name them before the
# build has made them.
session_programs=(orvex quelo4-sim quelo4-probe OrvexQueloLink tracewin)
# As many analyzers as the simulator simulates.
session_max_analyzers=16
# The simulator's options that take no value (quelo4-sim --help); every other one takes the word
# after it. A simulator option given without its "--" is told apart from the command after it by
# these, so that the form the refusal advises runs as it stands.
session_sim_flags=(--no-port-map --no-stop-reply --no-bye-reply --bare-param-lines --answer-first
                   --help -h --version)

# time_scale_ok WHO: answers 2 with orvex's own message when ORVEX_TIME_SCALE is set to what the
# programs cannot take (the same rule: a number from 0.001 to 100000; unset or empty is fine). The
# simulator and the link server would otherwise run at real time under a banner that names it.
time_scale_ok() {
    local who="$1" scale="${ORVEX_TIME_SCALE:-}"
    [ -z "${scale//[[:space:]]/}" ] && return 0
    if [[ "$scale" =~ ^[[:space:]]*[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?[[:space:]]*$ ]] &&
        awk -v v="$scale" 'BEGIN { exit !(v + 0 >= 0.001 && v + 0 <= 100000) }'; then
        return 0
    fi
    echo "$who: ORVEX_TIME_SCALE=\"$scale\" is not a time scale: it takes a number from 0.001 to 100000 (simulated seconds per real second, for runs against the simulator); leave it unset for real time" >&2
    return 2
}

# session_options WHO BIN [--sim [N] [-- SIMULATOR OPTIONS [--]]] [COMMAND [ARGUMENT...]]
# Sets analyzers (0 without --sim), sim_options and session_command; answers 2 with a message
# (headed WHO) for an option or value it does not know. BIN is the build's program folder: a
# command is found on PATH, in BIN, or is one of the build's programs.
session_options() {
    local who="$1" bin="$2"
    shift 2
    analyzers=0
    sim_options=()
    session_command=()
    local counted=0 ended=0
    time_scale_ok "$who" || return 2
    if [ "${1:-}" = "--sim" ]; then
        shift
        analyzers=2
        # A count with a sign or a fraction is a count all the same, not a simulator option.
        if [[ "${1:-}" =~ ^[+-]?[0-9]*\.?[0-9]+$ ]] && ! [[ "${1:-}" =~ ^[0-9]+$ ]]; then
            echo "$who: --sim $1: the simulator has 1 to $session_max_analyzers analyzers" >&2
            return 2
        fi
        if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
            if ((10#$1 < 1 || 10#$1 > session_max_analyzers)); then
                echo "$who: --sim $1: the simulator has 1 to $session_max_analyzers analyzers" >&2
                return 2
            fi
            analyzers=$((10#$1))
            counted=1
            shift
        fi
        if [ "${1:-}" = "--" ]; then
            shift
            while [ $# -gt 0 ] && [ "$1" != "--" ]; do sim_options+=("$1"); shift; done
            if [ ${#sim_options[@]} -eq 0 ]; then
                echo "$who: \"--\" after --sim is followed by simulator options (quelo4-sim --help), and there are none" >&2
                return 2
            fi
            [ "${1:-}" = "--" ] && { ended=1; shift; }
            # A command among the simulator's options: its "--" was left out, and the simulator
            # would refuse the command's name as an option of its own.
            if [ "$ended" -eq 0 ]; then
                local at
                at="$(sim_options_command_at "$bin" "${sim_options[@]}")"
                if [ "$at" -ge 0 ]; then
                    local command_name="${sim_options[$at]}"
                    if [ "$at" -eq 0 ]; then
                        local advice="--sim" word
                        [ "$counted" -eq 1 ] && advice+=" $analyzers"
                        for word in "${sim_options[@]}"; do advice+=" $(shell_word "$word")"; done
                        echo "$who: \"$command_name\" is a command, not a simulator option: $advice" >&2
                    else
                        echo "$who: \"$command_name\" is a command: a second \"--\" goes between the simulator's options and it: $(sim_options_advice "$analyzers" "${sim_options[@]}")" >&2
                    fi
                    return 2
                fi
            fi
        fi
    fi
    if [ $# -gt 0 ] && [[ "$1" == -* ]]; then
        if [ "$1" = "--" ] && [ $# -gt 1 ] && [ "$2" != "--" ]; then
            echo "$who: simulator options (after \"--\") need --sim first: $(sim_options_advice 2 "${@:2}")" >&2
        elif [ "$1" = "--" ]; then
            echo "$who: simulator options (after \"--\") need --sim first: --sim N -- OPTIONS" >&2
        elif [ "$analyzers" -gt 0 ] && [ ${#sim_options[@]} -eq 0 ]; then
            echo "$who: unknown option \"$1\"; options for the simulator go after \"--\": $(sim_options_advice "$analyzers" "$@")" >&2
        else
            echo "$who: unknown option \"$1\" (./run --help)" >&2
        fi
        return 2
    fi
    if [ $# -gt 0 ] && ! session_command_known "$1" "$bin"; then
        if [ "$analyzers" -gt 0 ] && [ ${#sim_options[@]} -eq 0 ] && [ "$counted" -eq 0 ]; then
            echo "$who: \"$1\" is neither a number of analyzers (--sim 3) nor a command" >&2
        else
            echo "$who: \"$1\" is no command" >&2
        fi
        return 2
    fi
    session_command=("$@")
    return 0
}

# sim_options_advice N WORD...: the session's options for simulator options given without their
# "--" (WORD... after --sim N) or without --sim: the options, each with its value, after "--",
# and the command that follows them (after them, or after a "--" of its own) after a second
# "--", each word quoted as the shell needs it. An option whose value is missing is shown with
# VALUE in its place.
sim_options_advice() {
    local n="$1" word flag
    shift
    local advice="--sim $n --"
    while [ $# -gt 0 ] && [[ "$1" == -* ]] && [ "$1" != "--" ]; do
        advice+=" $(shell_word "$1")"
        flag=0
        for word in "${session_sim_flags[@]}"; do [ "${1%%=*}" = "$word" ] && flag=1; done
        # "--name=value" holds its value; any other option but a flag takes the word after it.
        if [ "$flag" -eq 0 ] && [[ "$1" != *=* ]]; then
            if [ $# -gt 1 ]; then
                advice+=" $(shell_word "$2")"
                shift
            else
                advice+=" VALUE"
            fi
        fi
        shift
    done
    # A "--" of the user's own ends the options as it does for the session.
    [ "${1:-}" = "--" ] && shift
    if [ $# -gt 0 ]; then
        advice+=" --"
        for word in "$@"; do advice+=" $(shell_word "$word")"; done
    fi
    printf '%s\n' "$advice"
}

# sim_options_command_at BIN WORD...: the place among the simulator's options WORD... of the
# first word that stands where an option does and is a command (see session_command_known), -1
# when none is. An option takes the word after it unless it is a flag or holds its "=value".
sim_options_command_at() {
    local bin="$1" i=0 flag word
    shift
    local words=("$@")
    while [ "$i" -lt ${#words[@]} ]; do
        if [[ "${words[$i]}" != -* ]]; then
            session_command_known "${words[$i]}" "$bin" && { echo "$i"; return; }
            break
        fi
        flag=0
        for word in "${session_sim_flags[@]}"; do [ "${words[$i]%%=*}" = "$word" ] && flag=1; done
        if [ "$flag" -eq 0 ] && [[ "${words[$i]}" != *=* ]]; then i=$((i + 2)); else i=$((i + 1)); fi
    done
    echo -1
}

# shell_word WORD: the word as the shell reads it back: as it is, or in single quotes.
shell_word() {
    if [[ "$1" =~ ^[A-Za-z0-9_./:=,+@%^-]+$ ]]; then
        printf '%s' "$1"
    else
        printf "'%s'" "${1//\'/\'\\\'\'}"
    fi
}

session_command_known() {
    local name="$1" bin="$2" p
    PATH="$bin:$PATH" command -v -- "$name" >/dev/null 2>&1 && return 0
    for p in "${session_programs[@]}"; do
        [ "$name" = "$p" ] && return 0
    done
    return 1
}

# demo_options WHO [--gui]: sets gui (0 or 1); answers 2 for anything else.
demo_options() {
    local who="$1"
    shift
    gui=0
    time_scale_ok "$who" || return 2
    while [ $# -gt 0 ]; do
        case "$1" in
            --gui) gui=1 ;;
            *)
                echo "$who: unknown option \"$1\"; the demo takes only --gui (./run --help)" >&2
                return 2
                ;;
        esac
        shift
    done
    return 0
}
