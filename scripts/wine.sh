# Wine for scripts: an Xvfb display for programs that open windows, one persistent
# wineserver per prefix so that each Wine process starts in a fraction of a second,
# and the throwaway prefix of a test run (so that its registry starts empty).
# Sourced by scripts/test.sh, scripts/run.sh and bench/run_bench.sh.

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Debian's Wine comes without its preloader, the part that reserves the fixed addresses
# Wine needs before anything else is mapped. With address-space randomisation, about one
# Wine process start in 5,000 finds the address of the shared user data taken and ends
# at once with exit code 1 ("failed to map the shared user data", silent under
# WINEDEBUG=-all). A script that starts Wine calls this first, with its own arguments:
# it runs again without randomisation, which every process it starts inherits.
run_without_address_randomisation() {
    if (((0x$(</proc/self/personality) & 0x40000) == 0)); then
        exec setarch "$(uname -m)" --addr-no-randomize "$BASH" "$0" "$@"
    fi
}

# Each set-up step's output goes to one log in the build folder: LUMORA_WINE_LOG, which
# start_wine_run sets, else the file beside the prefix. A step that fails names itself
# and shows the last lines of its output.
wine_log() {
    printf '%s\n' "${LUMORA_WINE_LOG:-${WINEPREFIX%/}.log}"
}

# wine_step NAME COMMAND...: runs the command without input, its output in the log.
wine_step() {
    local name=$1 log start status=0
    shift
    log=$(wine_log)
    printf -- '--- %s: %s\n' "$name" "$*" >>"$log"
    start=$(stat -c %s "$log")
    "$@" </dev/null >>"$log" 2>&1 || status=$?
    if ((status)); then
        printf 'wine set-up failed: %s (exit %d); the last lines of its output in %s:\n' \
            "$name" "$status" "$log" >&2
        tail -c "+$((start + 1))" "$log" | tail -n 15 | sed 's/^/  | /' >&2
    fi
    return "$status"
}

# Starts Xvfb on a display number of its own choosing (-displayfd: it writes the number
# once it accepts clients, so parallel runs never race for one) and exports DISPLAY.
start_xvfb() {
    local number_file log start
    number_file=$(mktemp)
    log=$(wine_log)
    printf -- '--- Xvfb\n' >>"$log"
    start=$(stat -c %s "$log")
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" </dev/null >>"$log" 2>&1 &
    LUMORA_XVFB_PID=$!
    for _ in $(seq 100); do
        if [[ $(wc -l <"$number_file") -ge 1 ]]; then
            export DISPLAY=":$(head -n 1 "$number_file")"
            rm -f "$number_file"
            return 0
        fi
        kill -0 "$LUMORA_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$number_file"
    printf 'wine set-up failed: Xvfb did not start; the last lines of its output in %s:\n' "$log" >&2
    tail -c "+$((start + 1))" "$log" | tail -n 15 | sed 's/^/  | /' >&2
    return 1
}

stop_xvfb() {
    if [[ -n "${LUMORA_XVFB_PID:-}" ]]; then
        kill "$LUMORA_XVFB_PID" 2>/dev/null || true
        wait "$LUMORA_XVFB_PID" 2>/dev/null || true
        LUMORA_XVFB_PID=
    fi
}

# Starts a persistent wineserver for $WINEPREFIX, creating the prefix when it has none.
start_wineserver() {
    mkdir -p "$WINEPREFIX"
    # One already running for this prefix is as good.
    printf -- '--- wineserver -p\n' >>"$(wine_log)"
    wineserver -p </dev/null >>"$(wine_log)" 2>&1 || true
    # The first processes under a new wineserver start the prefix's services, which
    # inherit their stdio: give them no input and a file, or a reader of a pipe never
    # sees EOF.
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        wine_step "the prefix (wineboot)" timeout 600 wineboot -i || return
    fi
    wine_step "the prefix's services" timeout 120 wine cmd /c exit
}

# Xvfb runs no window manager, so Wine is told to place, maximise and minimise its
# windows itself: a window it leaves to a manager keeps the X server's unchanged
# geometry, and a maximised one shrinks back to its normal size while still maximised.
# The setting belongs to $WINEPREFIX's user registry.
wine_manages_its_windows() {
    wine_step "Wine manages its windows (wine reg)" \
        timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
}

# The default again, for a prefix that is kept and may later meet a window manager.
wine_leaves_its_windows_to_a_manager() {
    wine_step "windows left to a manager (wine reg)" \
        timeout 120 wine reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f || true
}

stop_wineserver() {
    timeout 60 wineserver -k 2>/dev/null || true
    timeout 60 wineserver -w 2>/dev/null || true
}

# A whole test run: throwaway prefix under $1, display, server, and optionally $2, an
# idle windowed program that keeps Wine's desktop process alive (without one, Wine ends
# the desktop when the last windowed process exits and every windowed test waits
# seconds for a new one). The set-up log is $1/wine-run.log. Non-zero when a step
# fails; the caller ends the run with stop_wine_run (an exit trap of its own).
start_wine_run() {
    local base=$1 keeper=${2:-}
    mkdir -p "$base"
    WINEPREFIX=$(mktemp -d "$base/wineprefix.XXXXXX")
    export WINEPREFIX
    # Only the prefix made here is ever removed, never one the caller's environment named.
    LUMORA_WINE_RUN_PREFIX=$WINEPREFIX
    export LUMORA_WINE_LOG=$base/wine-run.log
    : >"$LUMORA_WINE_LOG"
    start_xvfb || return
    echo "Wine prefix $WINEPREFIX, display $DISPLAY, set-up log $LUMORA_WINE_LOG"
    start_wineserver || return
    wine_manages_its_windows || return
    if [[ -n "$keeper" ]]; then
        wine "$keeper" </dev/null >>"$LUMORA_WINE_LOG" 2>&1 &
    fi
}

# The stand-in browser runtime ($1, its EmbeddedBrowserWebView.dll), installed into
# $WINEPREFIX as the WebView2 Runtime installs itself: a versioned folder under
# Program Files (x86) and the stable channel's per-machine registration. A Wine process
# cannot tell the Unix user it runs as; Chromium's sandbox refuses root, so the run
# tells the stand-in to start its browser without it (WEBVIEW_STANDIN_NO_SANDBOX).
# Its version and the stable channel's key come from the tree's one place for each.
lumora_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LUMORA_STANDIN_RUNTIME_VERSION=$(sed -n '/^[^#]/p' "$lumora_tree/tests/standin/runtime/runtime_version.txt")
lumora_stable_channel=$(awk -F '\t' '$1 == "stable" { print $2 }' "$lumora_tree/platform/webview2/release_channels.tsv")

# The stand-in's settings that depend on the run's user: Chromium refuses to run as root
# with its sandbox, and a Wine process cannot tell that it is root.
export_standin_settings() {
    if [[ $(id -u) == 0 ]]; then
        export WEBVIEW_STANDIN_NO_SANDBOX=1
    fi
}
install_standin_runtime() {
    local dll=$1
    export_standin_settings
    local folder="C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\$LUMORA_STANDIN_RUNTIME_VERSION"
    local target="$WINEPREFIX/drive_c/Program Files (x86)/Microsoft/EdgeWebView/Application/$LUMORA_STANDIN_RUNTIME_VERSION/EBWebView/x64"
    wine_step "the stand-in runtime's files" mkdir -p "$target" || return
    wine_step "the stand-in runtime's files" cp "$dll" "$target/EmbeddedBrowserWebView.dll" || return
    wine_step "the stand-in runtime's registration (wine reg)" timeout 120 wine reg add \
        "HKLM\\SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\$lumora_stable_channel" \
        /v EBWebView /t REG_SZ /d "$folder" /reg:32 /f
}

# The tests' https sites (tests/support/loopback_site.mjs) run while their life file,
# inside the prefix, exists: removing the prefix ends them. Wine starts a Unix program
# detached from its Windows parent, so nothing else would; the wait makes sure none
# outlives the run.
stop_loopback_sites() {
    local pattern="loopback_site\.mjs --while-exists $WINEPREFIX/"
    for _ in $(seq 50); do
        pgrep -f -- "$pattern" >/dev/null || return 0
        sleep 0.1
    done
    pkill -KILL -f -- "$pattern" 2>/dev/null || true
}

# The stand-in's browser ends itself with the last shell that uses it, however that
# shell ended; one that cannot (stopped by a test's signal) is ended here. The stand-in
# marks each browser it starts with the prefix; the browser's helpers end with it.
stop_standin_browsers() {
    local pattern="--lumora-standin-prefix=$WINEPREFIX( |$)"
    pkill -TERM -f -- "$pattern" 2>/dev/null || return 0
    for _ in $(seq 50); do
        pgrep -f -- "$pattern" >/dev/null || return 0
        sleep 0.1
    done
    pkill -KILL -f -- "$pattern" 2>/dev/null || true
}

stop_wine_run() {
    if [[ -n "${LUMORA_WINE_RUN_PREFIX:-}" && -d "$LUMORA_WINE_RUN_PREFIX" ]]; then
        export WINEPREFIX=$LUMORA_WINE_RUN_PREFIX
        stop_standin_browsers
        stop_wineserver
        rm -rf "$WINEPREFIX"
        stop_loopback_sites
    fi
    LUMORA_WINE_RUN_PREFIX=
    stop_xvfb
}
