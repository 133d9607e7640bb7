#!/usr/bin/env bash
# The whole test suite, three times: the release build, then under
# AddressSanitizer+UndefinedBehaviorSanitizer and under ThreadSanitizer (the
# engine must run clean under both). Tests that need a veth pair run when this
# runs as root and skip with a message otherwise. First the tracked sources are
# checked against the pinned format, so a layout slip fails here rather than in
# review, and the engine and the command line are built once without the window,
# which proves they need no Qt Widgets. Last the Debian package is built,
# installed, used and removed again (as root, where apt can install a local
# package; skipped with a message otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The test tools install-deps.sh installs must be there: a test that misses one
# fails here instead of skipping as it does on a developer's machine.
export PLINDAR_REQUIRE_TEST_TOOLS=1
jobs="$(nproc)"
echo "=== format ==="
scripts/check-format.sh
# The engine and the command line must build without the window (no Qt Widgets).
echo "=== engine alone ==="
scripts/build.sh engine
for preset in release asan tsan; do
    echo "=== $preset ==="
    scripts/build.sh "$preset"
    ctest --preset "$preset" -j "$jobs"
done
echo "=== package ==="
scripts/test-package.sh
