#!/usr/bin/env bash
# Start-up figures: builds the shell and startup_bench in the Windows build and runs it
# under Wine in a throwaway prefix with an Xvfb display.
#   bench/startup/run.sh [rounds]   (LUMORA_JOBS: build parallelism)
set -euo pipefail
# shellcheck source=bench/run_bench.sh
source "$(dirname "$0")/../run_bench.sh"
run_bench startup_bench 10 "$@"
