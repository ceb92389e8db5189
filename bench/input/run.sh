#!/usr/bin/env bash
# Input-path figures: builds the shell and input_bench in the Windows build and runs it
# under Wine in a throwaway prefix with an Xvfb display.
#   bench/input/run.sh [rounds]   (LUMORA_JOBS: build parallelism)
set -euo pipefail
# shellcheck source=bench/run_bench.sh
source "$(dirname "$0")/../run_bench.sh"
run_bench input_bench 20 "$@"
