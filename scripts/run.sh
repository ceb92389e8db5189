#!/usr/bin/env bash
# The run command: builds the Windows programs when needed and starts the shell under
# Wine, in a prefix of its own (build/run-prefix, so the saved placement survives between
# runs) with the stand-in browser runtime installed where the WebView2 Runtime installs
# itself. Its build (build/run) is the shell, the stand-in runtime and lumora-watch
# without the tests (LUMORA_BUILD_RUN_TOOLS), so it needs no GoogleTest.
#
# With a display: opens the shell there for a person and waits until it is closed. While
# the start URL is the built-in placeholder (a host that resolves nowhere) it opens the
# loopback demo store, a small shop to try; LUMORA_DEMO=0 keeps the start URL, and
# LUMORA_DEMO=1 opens the demo store for a configured start URL too.
# Without one: runs it under Xvfb against the demo store, prints the captions the window
# went through and the user agent the site received, saves build/run-screenshot.png,
# closes the window and prints the saved placement. LUMORA_DOCS_SCREENSHOT=1 also
# writes that screenshot, made smaller, to docs/lumora.png (the README's picture).
#
# The demo store is the tests' https site (tests/support/loopback_site.mjs --demo, on
# Node, with a certificate made by openssl for the start URL's host); the runtime reaches it
# through its own browser switches, as the tests do:
#   WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS='--host-resolver-rules="MAP <host> 127.0.0.1:<port>" --ignore-certificate-errors'
#
# Each of its own "===" lines carries the seconds since it started. A first run builds
# the Windows programs and makes the prefix, about a minute, mostly the build; a later
# one takes seconds. LUMORA_JOBS sets the build's parallelism.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/wine.sh
source "$root/scripts/wine.sh"
run_without_address_randomisation "$@"
build=${LUMORA_BUILD_DIR:-$root/build}
windows=$build/run
prefix=$build/run-prefix
jobs=${LUMORA_JOBS:-$(nproc)}
demo_title="Pasar Demo"

log() { printf '=== %4d s  %s\n' "$SECONDS" "$*"; }

# shellcheck source=scripts/packages.sh
source "$root/scripts/packages.sh"
ensure_packages "${LUMORA_RUN_PACKAGES[@]}"

if [[ -f $windows/CMakeCache.txt ]]; then
    log "windows build ($windows)"
else
    log "windows build ($windows) from scratch, the longest part of a first run"
    cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_RUN_TOOLS=ON >/dev/null
fi
cmake --build "$windows" --target lumora lumora-watch webview2_standin_runtime -j "$jobs"
log "windows build done"
lumora=$windows/app/lumora.exe
watch=$windows/tools/lumora-watch.exe
standin_runtime=$windows/tests/standin/runtime/EBWebView/x64/EmbeddedBrowserWebView.dll

start_url=$(sed -n 's/^LUMORA_START_URL:STRING=//p' "$windows/CMakeCache.txt")
start_host=${start_url#*://}
start_host=${start_host%%/*}
start_host=${start_host%%:*}
placeholder_url=$(sed -n 's/^set(LUMORA_START_URL "\([^"]*\)".*/\1/p' "$root/cmake/BuildSettings.cmake")
if [[ -n ${LUMORA_DEMO:-} ]]; then
    demo=$LUMORA_DEMO
elif [[ $start_url == "$placeholder_url" ]]; then
    demo=1
else
    demo=0
fi
[[ $demo == [01] ]] || { echo "LUMORA_DEMO is 0 (the start URL) or 1 (the demo store), not \"$demo\"" >&2; exit 2; }

export WINEPREFIX=$prefix
unset WEBVIEW_STANDIN_FAULTS WEBVIEW_STANDIN_JOURNAL WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS

demo_pid=
cleanup() {
    if [[ -n $demo_pid ]]; then
        kill "$demo_pid" 2>/dev/null || true
        wait "$demo_pid" 2>/dev/null || true
    fi
    if ((${headless:-0})); then
        wine_leaves_its_windows_to_a_manager
    fi
    # A browser that outlived its shell (the stand-in marks each with the prefix).
    stop_standin_browsers
    stop_wineserver
    stop_xvfb
    log "done"
}
trap cleanup EXIT

# The output of Xvfb and of each prefix step (scripts/wine.sh), for when one fails.
export LUMORA_WINE_LOG=$build/run-wine.log
mkdir -p "$build"
: >"$LUMORA_WINE_LOG"

headless=0
if [[ -z ${DISPLAY:-} ]]; then
    start_xvfb
    headless=1
fi

if [[ -f $prefix/system.reg ]]; then
    log "wine prefix $prefix, display $DISPLAY"
else
    log "making the wine prefix $prefix (first run only, a few seconds), display $DISPLAY"
fi
(
    # Two runs must not create the prefix at the same time.
    flock -w 600 9
    start_wineserver
    # Wine has no browser runtime of its own: the stand-in plays the installed one.
    install_standin_runtime "$standin_runtime"
) 9>"$build/run-prefix.lock"
log "wine prefix ready"
# The installation above ran in a subshell: its settings for the stand-in are made here.
export_standin_settings
if ((headless)); then
    wine_manages_its_windows
fi

start_demo_site() {
    local site_log=$build/run-demo-site.log
    node "$root/tests/support/loopback_site.mjs" --demo --host "$start_host" --title "$demo_title" \
        --log "$build/run-demo-site.jsonl" >"$site_log" 2>&1 </dev/null &
    demo_pid=$!
    local port=
    for _ in $(seq 100); do
        port=$(sed -n 's/^port //p' "$site_log")
        [[ -n $port ]] && break
        sleep 0.1
    done
    [[ -n $port ]] || { echo "the demo site did not start (see $site_log)" >&2; exit 1; }
    export WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS="--host-resolver-rules=\"MAP $start_host 127.0.0.1:$port\" --ignore-certificate-errors"
    log "demo store on https://127.0.0.1:$port stands in for $start_host"
}

print_site_requests() {
    log "user agent the site received"
    grep '^request ' "$build/run-demo-site.log" || echo "(no request reached the site)"
}

print_placement() {
    log "saved placement (HKCU\\Software\\Tarnholt)"
    timeout 60 wine reg query 'HKCU\Software\Tarnholt' </dev/null 2>/dev/null | tr -d '\r' | sed '/^$/d' ||
        echo "(nothing saved)"
}

if ((!headless)); then
    if [[ $demo == 1 ]]; then
        start_demo_site
        log "in the store: type to search (the field has the focus), Enter or a click opens a product," \
            "the wheel or the keys scroll it, Alt+Left or a link goes back; LUMORA_DEMO=0 opens $start_url instead"
    fi
    log "starting lumora.exe on $DISPLAY; close its window to end"
    wine "$lumora" </dev/null
    if [[ -n $demo_pid ]]; then
        print_site_requests
    fi
    print_placement
    exit 0
fi

start_demo_site
log "captions"
status=0
timeout 180 wine "$watch" start "$demo_title" 120 </dev/null | tr -d '\r' || status=$?

log "screenshot"
# The engine's frames follow the title; give the view a moment to paint the page.
sleep 2
if timeout 60 import -display "$DISPLAY" -window root "$build/run-screenshot.png"; then
    echo "$build/run-screenshot.png"
    if [[ ${LUMORA_DOCS_SCREENSHOT:-0} == 1 ]]; then
        mkdir -p "$root/docs"
        convert "$build/run-screenshot.png" -resize 800x -strip -colors 256 PNG8:"$root/docs/lumora.png"
        echo "$root/docs/lumora.png"
    fi
else
    echo "no screenshot"
fi

print_site_requests

log "closing"
timeout 120 wine "$watch" close 60 </dev/null | tr -d '\r' || status=$?

print_placement
exit "$status"
