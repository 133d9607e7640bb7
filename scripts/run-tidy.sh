#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy, every finding an error) over the C++
# sources a change touches: what the newest commit changed against its first
# parent, and what is changed but not committed yet. `--all` takes every source,
# `--base REV` what changed since REV. Needs the release build's compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
if [ ! -f "$build/compile_commands.json" ]; then
    echo "run-tidy: no $build/compile_commands.json; configure the release preset first" >&2
    exit 2
fi
base=""
all=0
while [ $# -gt 0 ]; do
    case "$1" in
    --all) all=1 ;;
    --base)
        base="$2"
        shift
        ;;
    *)
        echo "usage: $0 [--all | --base REV]" >&2
        exit 2
        ;;
    esac
    shift
done
if [ "$all" = 1 ]; then
    mapfile -t files < <(git ls-files -- 'src/*.cpp')
else
    if [ -z "$base" ] && git rev-parse -q --verify HEAD~1 >/dev/null; then
        base=HEAD~1
    fi
    mapfile -t files < <({
        [ -n "$base" ] && git diff --name-only --diff-filter=d "$base" HEAD -- 'src/*.cpp' 'src/*.h'
        git diff --name-only --diff-filter=d HEAD -- 'src/*.cpp' 'src/*.h'
    } | sort -u)
fi
# A header is checked through the sources beside it that include it.
sources=()
for f in "${files[@]}"; do
    case "$f" in
    *.h)
        stem="${f%.h}.cpp"
        [ -f "$stem" ] && sources+=("$stem")
        ;;
    *) [ -f "$f" ] && sources+=("$f") ;;
    esac
done
mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u | sed '/^$/d')
# The build's precompiled headers are gcc's, which clang cannot read: the same
# commands without them. Written on every run, even one with nothing to check, so
# a later clang-tidy -p on this folder never reads the paths of an older build.
db="$build/tidy"
mkdir -p "$db"
sed -E 's# -Winvalid-pch##g; s# -include [^ ]*cmake_pch\.hxx##g' \
    "$build/compile_commands.json" >"$db/compile_commands.json"
if [ ${#sources[@]} -eq 0 ]; then
    echo "run-tidy: no C++ source touched"
    exit 0
fi
echo "run-tidy: ${#sources[@]} source(s)"
printf '%s\0' "${sources[@]}" |
    xargs -0 -n 4 -P "$(nproc)" clang-tidy -p "$db" --quiet 2>/dev/null
