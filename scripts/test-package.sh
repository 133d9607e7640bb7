#!/usr/bin/env bash
# Builds the .deb from build/release, checks it with lintian, installs it with
# apt, and uses it as two new users: one in group plindar, who scans a simulated
# segment (files only in their own data folder) and a veth pair played by
# plindar-devsim (capabilities, no root), and one outside it, who cannot run it.
# Then removes and purges the package and checks nothing of it is left. Needs root and an
# apt that installs a local .deb; skips with a message otherwise. Everything it
# makes (users, links, the package) is removed again, also when a check fails.
set -euo pipefail
cd "$(dirname "$0")/.."

skip() {
    echo "test-package: skipped: $*"
    exit 0
}
fail() {
    echo "test-package: FAILED: $*" >&2
    exit 1
}
ok() { echo "test-package: ok: $*"; }

[ "$(id -u)" -eq 0 ] || skip "needs root to install a package and make users"
command -v apt-get >/dev/null && command -v dpkg >/dev/null || skip "no apt-get or dpkg here"
if dpkg-query -W -f='${Status}' plindar 2>/dev/null | grep -q "ok installed"; then
    skip "a plindar package is installed already; it is left alone"
fi

build=build/release
cmake --build --preset release
rm -f "$build"/plindar_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$PWD/$build"/plindar_*.deb)
ok "built $(basename "$deb")"

apt=(apt-get -y -q -o DPkg::Lock::Timeout=300)
export DEBIAN_FRONTEND=noninteractive
"${apt[@]}" install --simulate "$deb" >/dev/null 2>&1 || skip "apt cannot install a local package here"

if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" || fail "lintian reports errors"
    ok "lintian: no errors"
fi

suffix=$$
member=plindar-in-$suffix
outsider=plindar-out-$suffix
host_if=plpk${suffix}h
device_if=plpk${suffix}d
devsim_pid=""
# The package leaves its group behind on purpose (users may still be in it); a
# group that only this test brought about goes with the test.
group_was_there=no
getent group plindar >/dev/null && group_was_there=yes
cleanup() {
    set +e
    [ -n "$devsim_pid" ] && kill "$devsim_pid" 2>/dev/null && wait "$devsim_pid" 2>/dev/null
    ip link del "$host_if" 2>/dev/null
    for user in "$member" "$outsider"; do
        id "$user" >/dev/null 2>&1 && userdel -r "$user" 2>/dev/null
    done
    if dpkg-query -W -f='${Status}' plindar 2>/dev/null | grep -q "ok installed"; then
        "${apt[@]}" purge plindar >/dev/null 2>&1
    fi
    [ "$group_was_there" = no ] && getent group plindar >/dev/null && groupdel plindar
    rm -f "$build"/plindar_*.deb
}
trap cleanup EXIT

"${apt[@]}" install "$deb" | grep "^plindar:" || fail "postinst said nothing about capturing"
owned_files=$(dpkg -L plindar)

# The rights postinst gives.
for program in /usr/bin/plindar /usr/bin/plindar-cli; do
    [ "$(stat -c '%U:%G %a' "$program")" = "root:plindar 750" ] || fail "$program: $(stat -c '%U:%G %a' "$program")"
    getcap "$program" | grep -q "cap_net_admin,cap_net_raw=eip" || fail "$program lacks the capabilities"
done
ok "plindar and plindar-cli are root:plindar 0750 with cap_net_admin,cap_net_raw=eip"

# Desktop files, as installed.
desktop-file-validate /usr/share/applications/org.plindar.Plindar.desktop || fail "desktop entry"
appstreamcli validate --no-net /usr/share/metainfo/org.plindar.Plindar.metainfo.xml >/dev/null ||
    fail "metainfo"
for page in plindar plindar-cli plindar-devsim; do
    [ -f /usr/share/man/man1/$page.1.gz ] || fail "no man page for $page"
done
for size in 48x48 128x128 256x256; do
    [ -f /usr/share/icons/hicolor/$size/apps/org.plindar.Plindar.png ] || fail "no $size icon"
done
[ -f /usr/share/icons/hicolor/scalable/apps/org.plindar.Plindar.svg ] || fail "no SVG icon"
version=$(dpkg-query -W -f='${Version}' plindar)
[ "$(/usr/bin/plindar-cli --version)" = "plindar-cli $version" ] ||
    fail "plindar-cli --version does not name the package's version"
# The window answers --version without a display, as it does --help.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/plindar --version)" = "plindar $version" ] ||
    fail "plindar --version does not name the package's version"
ok "desktop entry, metainfo, man pages, icons and --version"

# A reinstall keeps the rights; postinst without setcap still succeeds and says so.
"${apt[@]}" install --reinstall "$deb" >/dev/null || fail "reinstall"
getcap /usr/bin/plindar-cli | grep -q cap_net_raw || fail "a reinstall lost the capabilities"
no_setcap=$(env PATH=/usr/bin:/bin sh /var/lib/dpkg/info/plindar.postinst configure) ||
    fail "postinst fails without setcap"
echo "$no_setcap" | grep -q "capturing needs root" || fail "postinst without setcap: $no_setcap"
sh /var/lib/dpkg/info/plindar.postinst configure >/dev/null || fail "postinst run again"
getcap /usr/bin/plindar-cli | grep -q cap_net_raw || fail "postinst run again left no capabilities"
ok "reinstall and reruns of postinst, with and without setcap"

useradd --create-home --groups plindar "$member"
useradd --create-home "$outsider"
member_home=$(getent passwd "$member" | cut -d: -f6)
as_member() { runuser -u "$member" -- env -i HOME="$member_home" PATH=/usr/bin:/bin "$@"; }

# Simulated segment: succeeds and writes only below the member's data folder.
marker=$(mktemp)
sleep 1
scan=$(as_member plindar-cli --simulate 4 scan) || fail "simulated scan: $scan"
echo "$scan" | grep -q "^4 devices found" || fail "simulated scan: $scan"
data="$member_home/.local/share/plindar"
[ -d "$data" ] || fail "no data folder $data"
# A user can write only into their home and the world-writable folders.
written=$(for top in "$member_home" /tmp /var/tmp /dev/shm /run /var/mail; do
    find "$top" -user "$member" -newer "$marker" -print 2>/dev/null
done | sort -u | grep -v -x -e "$member_home" -e "$member_home/.local" -e "$member_home/.local/share" |
    grep -v "^$data\(/\|\$\)" || true)
rm -f "$marker"
[ -z "$written" ] || fail "wrote outside its data folder: $written"
ok "simulated scan as a member wrote only below $data"

# A real segment: a veth pair with plindar-devsim playing devices on one end.
# A machine that cannot make links (a container without the right) skips this part.
if ip link add name "$host_if" type veth peer name "$device_if" 2>/dev/null; then
    ip link set "$host_if" up
    ip link set "$device_if" up
    /usr/bin/plindar-devsim --interface "$device_if" --count 5 >/dev/null &
    devsim_pid=$!
    sleep 1
    scan=$(as_member plindar-cli --adapter "$host_if" scan) || fail "veth scan: $scan"
    echo "$scan" | grep -q "^5 devices found" || fail "veth scan: $scan"
    ok "a member scans $host_if without root and finds the 5 devices plindar-devsim plays"
else
    echo "test-package: skipped the veth scan: no veth pair can be made here"
fi

# Outside the group the programs cannot even be started.
for program in /usr/bin/plindar-cli /usr/bin/plindar; do
    if runuser -u "$outsider" -- "$program" --version >/dev/null 2>&1; then
        fail "$outsider could run $program"
    fi
done
ok "a user outside group plindar cannot run plindar or plindar-cli"

# Remove, then purge: neither leaves a file of the package behind; the users'
# data folders and the group stay theirs.
leftovers() {
    while read -r path; do
        [ -f "$path" ] || [ -L "$path" ] && echo "$path"
        case "$path" in /usr/share/plindar* | /usr/share/doc/plindar*) [ -e "$path" ] && echo "$path" ;; esac
    done <<<"$owned_files" | sort -u || true
}
"${apt[@]}" remove plindar >/dev/null || fail "remove"
dpkg-query -W -f='${Status}' plindar 2>/dev/null | grep -q "ok installed" && fail "still installed"
left=$(leftovers)
[ -z "$left" ] || fail "remove left behind: $left"
# A package without conffiles is gone whole after the remove, and apt no longer
# knows a local package then; dpkg purges what is left, or says there is nothing.
dpkg --purge plindar >/dev/null || fail "purge"
dpkg-query -W -f='${Status}' plindar 2>/dev/null | grep -q "^install\|config-files" && fail "purge left the package known"
left=$(leftovers)
[ -z "$left" ] || fail "purge left behind: $left"
[ -d "$data" ] || fail "removing the package removed a user's data folder"
getent group plindar >/dev/null || fail "removing the package removed group plindar, which users may still be in"
ok "remove and purge left no file of the package"
echo "test-package: passed"
