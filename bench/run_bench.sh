# The benchmarks' runner, sourced by bench/*/run.sh: builds the shell and the named
# benchmark in the Windows build and runs it under Wine in a throwaway prefix with an
# Xvfb display and the stand-in runtime installed.
#   run_bench TARGET DEFAULT_ROUNDS [rounds]   (LUMORA_JOBS: build parallelism)
run_bench() {
    local target=$1 default_rounds=$2
    shift 2
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    # shellcheck source=scripts/wine.sh
    source "$root/scripts/wine.sh"
    run_without_address_randomisation "$@"
    local build=${LUMORA_BUILD_DIR:-$root/build}
    local windows=$build/windows

    if [[ ! -f $windows/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$windows" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
    fi
    cmake --build "$windows" --target "$target" desktop_keeper webview2_standin_runtime -j "${LUMORA_JOBS:-$(nproc)}"

    trap stop_wine_run EXIT
    start_wine_run "$build" "$windows/tests/wine/desktop_keeper.exe"
    install_standin_runtime "$windows/tests/standin/runtime/EBWebView/x64/EmbeddedBrowserWebView.dll"
    timeout 900 wine "$windows/bench/${target%_bench}/$target.exe" "${1:-$default_rounds}" </dev/null | tr -d '\r'
    stop_wine_run
}
