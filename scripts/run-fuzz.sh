#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset, clang) and runs each for a short
# while on its corpus. First every kept regression input of a target is replayed;
# then the target runs FUZZ_SECONDS (default 10) from its seeds (the shipped files
# and test fixtures of its format) and the corpus earlier runs grew in the build
# folder. An input that makes a target fail is copied to
# fuzz/regressions/<target>/<kind>-<hash>, which every later run replays, and the
# run fails: fix the fault, rename the file to say what it broke, commit it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-10}"

# The committed files each target starts from: inputs of the format it reads.
seeds_of() {
    case "$1" in
    fuzz_xls_reader) echo tests/content/fixtures/xls ;;
    fuzz_config_xml) echo tests/content/fixtures/xml ;;
    fuzz_ini_document) echo resources/IniTemplate ;;
    fuzz_profile_reader) echo resources/Languages ;;
    *) ;;
    esac
}

# Only the targets: the preset leaves the window out, and nothing else is needed.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target plindar_fuzz_targets
bin_dir=build/fuzz/fuzz
targets=$(cd "$bin_dir" && ls fuzz_* 2>/dev/null || true)
[ -n "$targets" ] || { echo "run-fuzz: no fuzz targets in $bin_dir" >&2; exit 1; }

failed=()
for target in $targets; do
    binary="$bin_dir/$target"
    regressions="fuzz/regressions/$target"
    corpus="build/fuzz/corpus/$target"
    artifacts="build/fuzz/artifacts/$target/"
    mkdir -p "$corpus" "$artifacts"
    rm -f "$artifacts"*

    if compgen -G "$regressions/*" >/dev/null; then
        echo "=== $target: replaying $regressions ==="
        # README.md files describe the inputs; they are not inputs.
        mapfile -t inputs < <(find "$regressions" -type f ! -name README.md | sort)
        if [ ${#inputs[@]} -gt 0 ] && ! "$binary" "${inputs[@]}" >"$artifacts/replay.log" 2>&1; then
            tail -n 30 "$artifacts/replay.log" >&2
            echo "run-fuzz: $target fails on a kept regression input of $regressions" >&2
            failed+=("$target")
            continue
        fi
    fi

    echo "=== $target: ${seconds} s ==="
    seeds=()
    for dir in $(seeds_of "$target"); do
        seeds+=("$dir")
    done
    if "$binary" -max_total_time="$seconds" -artifact_prefix="$artifacts" -print_final_stats=1 \
        "$corpus" "${seeds[@]}" >"$artifacts/run.log" 2>&1; then
        grep -E '^stat::number_of_executed_units' "$artifacts/run.log" || true
        continue
    fi
    tail -n 40 "$artifacts/run.log" >&2
    mkdir -p "$regressions"
    kept=0
    for finding in "$artifacts"crash-* "$artifacts"leak-* "$artifacts"timeout-* "$artifacts"oom-* \
        "$artifacts"slow-unit-*; do
        [ -f "$finding" ] || continue
        cp "$finding" "$regressions/$(basename "$finding")"
        echo "run-fuzz: kept $regressions/$(basename "$finding")" >&2
        kept=1
    done
    [ "$kept" -eq 1 ] || echo "run-fuzz: $target failed without leaving an input (see $artifacts/run.log)" >&2
    failed+=("$target")
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "run-fuzz: FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "run-fuzz: every target ran ${seconds} s without a finding"
