#!/usr/bin/env bash
# The whole test suite, three times: the release build, then under
# AddressSanitizer+UndefinedBehaviorSanitizer and under ThreadSanitizer (the
# engine must run clean under both). Tests that need a veth pair run when this
# runs as root and skip with a message otherwise. First the tracked sources are
# checked against the pinned format, so a layout slip fails here rather than in
# review, and the engine and the command line are configured without the window:
# the layering check of that configure fails when any of them reaches Qt Widgets
# (building them again there would compile the release build's sources twice).
# Beside the release tests clang-tidy checks the sources the newest change touched.
# Then each fuzz target replays its kept regression inputs and runs for a short
# while. Last the Debian package is built, installed, used and removed again (as
# root, where apt can install a local package; skipped with a message otherwise).
#
# Most of a test pass is waiting (veth links, retransmission budgets, programs
# starting), and most of a build is compiling, so each test pass runs beside the
# next build instead of after it, and the test tools download and install while
# the release build compiles. A step that runs beside another writes its output
# to build/logs/<step>.log, shown here when it ends. The sanitizer builds build
# the test programs only (target plindar_tests): the man pages, icons and tools
# are for the package, which only the release build makes.
set -euo pipefail
cd "$(dirname "$0")/.."
# What the format check and configuring the tests need; the rest comes below.
scripts/install-deps.sh test-build
# The test tools install-deps.sh installs must be there: a test that misses one
# fails here instead of skipping as it does on a developer's machine.
export PLINDAR_REQUIRE_TEST_TOOLS=1
# Tests mostly wait (veth links, resend budgets, programs starting): twice as
# many run at once as there are cores, which keeps the cores no busier.
test_jobs=$((2 * $(nproc)))
started=$(date +%s)
logs=build/logs
mkdir -p "$logs"
step() {
    echo "=== $1 ($(($(date +%s) - started)) s) ==="
}

# Steps running beside the one in front, by name.
declare -A beside=()
start_beside() {
    local name=$1
    shift
    "$@" >"$logs/$name.log" 2>&1 &
    beside[$name]=$!
}
# finish NAME: waits for step NAME, shows its output, and fails the run with it.
finish() {
    local name=$1 status=0
    wait "${beside[$name]}" || status=$?
    unset "beside[$name]"
    step "$name ended"
    cat "$logs/$name.log"
    if [ "$status" -ne 0 ]; then
        echo "run-tests: $name failed (exit status $status)" >&2
        exit "$status"
    fi
}
# A run that fails in front does not leave a step running behind it.
stop_beside() {
    local pid
    for pid in "${beside[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap stop_beside EXIT

start_beside test-tools scripts/install-deps.sh test
step format
scripts/check-format.sh
# The engine and the command line must build without the window (no Qt Widgets).
step "engine alone (configure)"
cmake --preset engine >/dev/null
step "release build"
scripts/build.sh release
finish test-tools
step "release tests and tidy, beside the asan build"
start_beside release-tests ctest --preset release -j "$test_jobs"
start_beside tidy scripts/run-tidy.sh
scripts/build.sh asan plindar_tests
finish release-tests
finish tidy
step "asan tests, beside the tsan build"
start_beside asan-tests ctest --preset asan -j "$test_jobs"
scripts/build.sh tsan plindar_tests
finish asan-tests
step "tsan tests, beside the fuzz targets"
start_beside tsan-tests ctest --preset tsan -j "$test_jobs"
step fuzz
scripts/run-fuzz.sh
finish tsan-tests
step package
ctest --preset package
step done
