# Sourced by scripts that need a display: start_xvfb starts a virtual X
# server on a free display, exports DISPLAY and sets xvfb_pid for the
# caller to stop (kill "$xvfb_pid").
start_xvfb() {
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    DISPLAY=":$(cat "$display_file")"
    export DISPLAY
    rm -f "$display_file"
}
