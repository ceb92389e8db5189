#!/usr/bin/env bash
# The placement survives a log-off: the shell, moved after start, gets
# WM_QUERYENDSESSION and WM_ENDSESSION from `wineboot -e` and is then
# ended without WM_DESTROY; the moved rectangle must be stored.
#   logoff_test.sh <source root> <work folder> <driver.exe> <stand-in runtime dll>
# A log-off ends every process of a prefix, so the test has a prefix and a
# wineserver of its own and never touches the run's, where other tests run in parallel.
# It shares the run's X display.
set -euo pipefail

root=$1 work=$2 driver=$3 runtime=$4

# shellcheck source=scripts/wine.sh
source "$root/scripts/wine.sh"
mkdir -p "$work"
WINEPREFIX=$(mktemp -d "$work/wineprefix.XXXXXX")
export WINEPREFIX
cleanup() {
    stop_standin_browsers
    stop_wineserver
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

start_wineserver
wine_manages_its_windows
install_standin_runtime "$runtime"

timeout 120 wine "$driver" start </dev/null
timeout 120 wineboot -e </dev/null >/dev/null 2>&1
timeout 120 wine "$driver" check </dev/null
