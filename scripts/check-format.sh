#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what the pinned .clang-format
# makes of it, naming each place; `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
