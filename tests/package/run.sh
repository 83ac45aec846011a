#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, and tries it as a user on a fresh Debian would:
# installs it with apt into a minimal Debian root (debootstrap's minbase), starts the installed
# program on a virtual display and opens its help page, validates the desktop entry, the software
# centre's metadata and the manual page, removes the package and looks for anything of it left
# behind.
# Usage, as root, from anywhere:  tests/package/run.sh
# Needs Debian's mirror. The minimal root is made once and kept in /var/tmp/dulcora-package;
# the log of the steps inside the root is /var/tmp/dulcora-package/in-root.log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
cache=/var/tmp/dulcora-package
build="$top/build-package"
jobs=${JOBS:-$(nproc)}

# 77 tells ctest the test was skipped: only root may mount and enter a chroot.
[ "$(id -u)" -eq 0 ] || { echo "run as root: the test mounts and enters a chroot" >&2; exit 77; }
"$top/tools/install-packages.sh" test
for tool in debootstrap dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

failures=0
pass() { echo "ok - $1"; }
fail() { echo "FAIL - $1"; failures=$((failures + 1)); }

echo "== the package"
version=$(sed -n 's/^project(Dulcora VERSION \([0-9.]*\) .*/\1/p' "$top/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb="$build/dulcora_${version}_${arch}.deb"
rm -f "$build"/dulcora_*.deb
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDULCORA_TESTS=OFF -DDULCORA_BENCH=OFF \
    >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
[ -f "$deb" ] || { echo "FAIL - cpack made no $(basename "$deb")"; exit 1; }
pass "cpack made $(basename "$deb")"

# Debian's own checks: the maintainer's address, the changelog, the manual page and the rest.
if findings=$(lintian --allow-root --fail-on error,warning "$deb" 2>&1); then
    pass "lintian finds no error or warning"
else
    fail "lintian: $findings"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "$version" ] && pass "the package's version is $version" ||
    fail "the package's version is $(field Version), the project's $version"
depends=$(field Depends)
# The first come from the shared-library lookup, the others from the project's list.
lacking=()
for wanted in libqt6widgets6 libfluidsynth3 librtmidi6 "timgm6mb-soundfont | fluid-soundfont-gm" \
    fonts-ipafont-gothic qt6-qpa-plugins; do
    case ", $depends," in
        *", $wanted"[\ ,]*) ;;
        *) lacking+=("$wanted") ;;
    esac
done
[ ${#lacking[@]} -eq 0 ] && pass "Depends: $depends" ||
    fail "Depends lacks ${lacking[*]}: $depends"

listing=$(mktemp)
unpacked=$(mktemp -d)
trap 'rm -rf "$listing" "$unpacked"' EXIT
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' >"$listing"
dpkg-deb -x "$deb" "$unpacked"
missing=()
for path in /usr/bin/dulcora /usr/share/dulcora/dulcora-help.html \
    /usr/share/applications/dulcora.desktop /usr/share/metainfo/io.github.dulcora.dulcora.metainfo.xml \
    /usr/share/man/man1/dulcora.1.gz /usr/share/doc/dulcora/copyright \
    /usr/share/icons/hicolor/scalable/apps/dulcora.svg; do
    grep -qx "$path" "$listing" || missing+=("$path")
done
for size in 16 22 24 32 48 64 128 256; do
    icon=usr/share/icons/hicolor/${size}x${size}/apps/dulcora.png
    if ! file -b "$unpacked/$icon" 2>/dev/null | grep -q "^PNG image data, $size x $size,"; then
        missing+=("/$icon at $size x $size")
    fi
done
[ ${#missing[@]} -eq 0 ] && pass "the package holds the program, its pages, entries and icons" ||
    fail "the package lacks ${missing[*]}"
# The copyright file carries the licence of LICENSE word for word, in Debian's indented form.
copyright="$unpacked/usr/share/doc/dulcora/copyright"
if awk 'text { print } prev == "" && /^License: Expat$/ { text = 1 } { prev = $0 }' "$copyright" |
    sed 's/^ //; s/^\.$//' | cmp -s - <(tail -n +5 "$top/LICENSE") &&
    head -1 "$copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'; then
    pass "the copyright file is machine-readable and holds the licence of LICENSE"
else
    fail "the copyright file differs from LICENSE or lacks its Format line"
fi

echo "== a fresh Debian"
mkdir -p "$cache"
base="$cache/base.tgz"
[ -f "$base" ] || [ ! -f /var/tmp/dulcora-fresh/base.tgz ] || base=/var/tmp/dulcora-fresh/base.tgz
if [ ! -f "$base" ]; then
    mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources)
    echo "making a minimal Debian root (once, a few minutes)"
    rm -rf "$cache/base"
    debootstrap --variant=minbase bookworm "$cache/base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
        { echo "debootstrap failed, see $cache/debootstrap.log" >&2; exit 2; }
    tar -C "$cache/base" -czf "$base.part" . && mv "$base.part" "$base" && rm -rf "$cache/base"
fi
root=$(mktemp -d "$cache/root.XXXXXX")
mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" || true; done
    # Nothing is removed while a mount is left inside the root.
    if ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
    rm -rf "$listing" "$unpacked"
}
trap cleanup EXIT
tar -xzf "$base" -C "$root"
rm -f "$root/etc/apt/sources.list"
cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
for d in proc sys dev dev/pts; do mount --bind "/$d" "$root/$d" && mounted+=("$root/$d"); done
# A root of its own for shared memory: no JACK server of this machine is seen inside.
mount -t tmpfs tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")
install -m 644 "$deb" "$root/tmp/"
cp "$listing" "$root/tmp/dulcora-files.txt"
install -m 755 "$here/in-root.sh" "$root/tmp/"

# The virtual display inside shares this machine's abstract sockets: its number must be free here.
display=$((150 + $$ % 100))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
status=0
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive /tmp/in-root.sh "/tmp/$(basename "$deb")" "$version" \
    ":$display" /tmp/dulcora-files.txt 2>&1 | tee "$cache/in-root.log" || status=$?
[ "$status" -eq 0 ] || failures=$((failures + 1))

if [ "$failures" -eq 0 ]; then
    echo "== the package test passed"
else
    echo "== the package test failed ($failures)"
    exit 1
fi
