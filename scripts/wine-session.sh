# A Wine session for one run: a throwaway prefix (so the registry starts empty), an
# Xvfb display for the programs that open windows, and one persistent wineserver so
# that each Wine process starts in a fraction of a second. Sourced by scripts.

start_wine_session() {
    local base=$1 keeper=${2:-}
    mkdir -p "$base"
    WINEPREFIX=$(mktemp -d "$base/wineprefix.XXXXXX")
    export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

    local display=90
    while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    LUMORA_XVFB_PID=$!
    export DISPLAY=":$display"
    for _ in $(seq 50); do
        [[ -e /tmp/.X11-unix/X$display ]] && break
        sleep 0.1
    done

    trap stop_wine_session EXIT
    echo "Wine prefix $WINEPREFIX, display $DISPLAY"
    wineserver -p
    # The first processes under a new wineserver start the prefix's services, which
    # inherit their stdio: give them /dev/null, or a reader of a pipe never sees EOF.
    wineboot -i </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    # Wine ends its desktop process when the last windowed process exits; starting a
    # new one costs each windowed test seconds, so one idle window holds it open.
    if [[ -n "$keeper" ]]; then
        wine "$keeper" </dev/null >/dev/null 2>&1 &
    fi
}

stop_wine_session() {
    if [[ -n "${WINEPREFIX:-}" && -d "$WINEPREFIX" ]]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
        rm -rf "$WINEPREFIX"
    fi
    if [[ -n "${LUMORA_XVFB_PID:-}" ]]; then
        kill "$LUMORA_XVFB_PID" 2>/dev/null || true
        wait "$LUMORA_XVFB_PID" 2>/dev/null || true
        LUMORA_XVFB_PID=
    fi
    trap - EXIT
}
