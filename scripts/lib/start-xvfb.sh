# Sourced by scripts. start_xvfb GEOMETRY [XVFB_ARGUMENTS...]: starts Xvfb with one screen of GEOMETRY (e.g.
# 1920x1080x24) on a display number the server picks itself (-displayfd: no race with servers that other tests start
# at the same moment), waits until it accepts clients, then sets DISPLAY and xvfb_pid. Fails after 30 s.
start_xvfb() {
    local geometry=$1 number_file number=
    shift
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp "$@" 3>"$number_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 300); do
        number=$(head -n 1 "$number_file")
        [[ -n $number ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$number_file"
    if [[ -z $number ]]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$number"
}
