#!/usr/bin/env bash
# The whole test suite, three times: the release build, then under
# AddressSanitizer+UndefinedBehaviorSanitizer and under ThreadSanitizer (the
# engine must run clean under both). Tests that need a veth pair run when this
# runs as root and skip with a message otherwise. First the tracked sources are
# checked against the pinned format, so a layout slip fails here rather than in
# review, and the engine and the command line are configured without the window:
# the layering check of that configure fails when any of them reaches Qt Widgets
# (building them again there would compile the release build's sources twice).
# After the release build clang-tidy checks the sources the newest change touched.
# Then each fuzz target replays its kept regression inputs and runs for a short
# while. Last the Debian package is built, installed, used and removed again (as
# root, where apt can install a local package; skipped with a message otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
# The test tools install-deps.sh installs must be there: a test that misses one
# fails here instead of skipping as it does on a developer's machine.
export PLINDAR_REQUIRE_TEST_TOOLS=1
jobs="$(nproc)"
started=$(date +%s)
step() {
    echo "=== $1 ($(($(date +%s) - started)) s) ==="
}
step format
scripts/check-format.sh
# The engine and the command line must build without the window (no Qt Widgets).
step "engine alone (configure)"
cmake --preset engine >/dev/null
for preset in release asan tsan; do
    step "$preset build"
    scripts/build.sh "$preset"
    if [ "$preset" = release ]; then
        step tidy
        scripts/run-tidy.sh
    fi
    step "$preset tests"
    ctest --preset "$preset" -j "$jobs"
done
step fuzz
scripts/run-fuzz.sh
step package
ctest --preset package
step done
