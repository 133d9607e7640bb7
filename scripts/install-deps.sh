#!/usr/bin/env bash
# Installs what Plindar needs on Debian 12: `run` (the default) what building and
# running the three programs needs, `test` that and what the test suite, the fuzz
# targets and the package test need besides, `test-build` only the part of it that
# configuring the tests and the format check need (the test command installs the
# rest while the release build compiles). Idempotent: a package already present
# is left alone. Uses sudo when not run as root.
set -euo pipefail

what="${1:-run}"
run_packages=(
    build-essential cmake ninja-build pkg-config git
    libpcap-dev libsqlite3-dev nettle-dev
    libfreexl-dev libgsf-1-dev libxml2-dev libpng-dev qt6-base-dev
    qt6-wayland qt6-translations-l10n fonts-wqy-microhei xdg-utils
)
# help2man too: configuring finds it then, and a release build configured without
# it would make a package without man pages.
test_build_packages=(googletest clang-format help2man)
test_packages=(
    "${test_build_packages[@]}" clang libclang-rt-14-dev clang-tidy
    python3-xlrd imagemagick tshark
    libreoffice-calc-nogui python3-uno
    iproute2 procps
    desktop-file-utils appstream lintian libcap2-bin dpkg-dev file
)
case "$what" in
run) packages=("${run_packages[@]}") ;;
test-build) packages=("${run_packages[@]}" "${test_build_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: $0 [run|test-build|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: everything for $what is installed"
    exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
