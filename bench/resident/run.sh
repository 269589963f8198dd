#!/bin/sh
# Measures popstore: request latency at the real 18.2 Hz tick (1,000 store
# requests, 99th percentile), the mailbox client, key delivery, idle CPU and
# memory of the resident. Usage: bench/resident/run.sh [BUILD_DIR]
set -eu
build=${1:-build}
"$build/bin/mailbox_bench" "$(cd "$build/bin" && pwd)/popstore" 1000
