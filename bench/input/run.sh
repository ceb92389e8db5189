#!/usr/bin/env bash
# Input-path figures: builds the shell and input_bench in the Windows build and runs it
# under Wine in a throwaway prefix with an Xvfb display.
#   bench/input/run.sh [rounds]   (LUMORA_JOBS: build parallelism)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/wine.sh
source "$root/scripts/wine.sh"
run_without_address_randomisation "$@"
build=${LUMORA_BUILD_DIR:-$root/build}
windows=$build/windows

if [[ ! -f $windows/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$windows" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
cmake --build "$windows" --target input_bench desktop_keeper webview2_standin_runtime -j "${LUMORA_JOBS:-$(nproc)}"

trap stop_wine_run EXIT
start_wine_run "$build" "$windows/tests/wine/desktop_keeper.exe"
install_standin_runtime "$windows/tests/standin/runtime/EBWebView/x64/EmbeddedBrowserWebView.dll"
timeout 900 wine "$windows/bench/input/input_bench.exe" "${1:-20}" </dev/null | tr -d '\r'
stop_wine_run
