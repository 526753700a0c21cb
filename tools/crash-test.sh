#!/usr/bin/env bash
# The directory's crash test at length: a child making directory changes killed with SIGKILL
# RUNS times (default 5000), the directory checked after each kill. Usage:
#   tools/crash-test.sh [RUNS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5000}"
build="${2:-build}"
cmake --build "$build" --target test_directory
KOLVANE_CRASH_RUNS="$runs" "$build/tests/test_directory" --gtest_filter='CrashTest.*'
