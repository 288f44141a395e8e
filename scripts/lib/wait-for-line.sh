# Sourced by scripts. wait_for_line LOG PATTERN NAME: waits (up to 30 s) for a line of LOG that matches the extended
# regular expression PATTERN and prints its capture groups (separated by spaces); on time-out prints LOG and fails.
wait_for_line() {
    local line
    for _ in $(seq 300); do
        line=$(grep -m1 -oE "$2" "$1" || true)
        if [[ -n $line ]]; then
            [[ $line =~ $2 ]] && echo "${BASH_REMATCH[@]:1}" && return 0
        fi
        sleep 0.1
    done
    echo "$3 did not start; it printed:" >&2
    cat "$1" >&2
    return 1
}
