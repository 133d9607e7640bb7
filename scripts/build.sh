#!/usr/bin/env bash
# Configures one preset (default: release) into build/<preset> and builds it: all
# of it, or only the targets named after the preset.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
shift || true
cmake --preset "$preset" >/dev/null
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build --preset "$preset" "${targets[@]}"
