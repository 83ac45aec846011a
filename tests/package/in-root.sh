#!/usr/bin/env bash
# The steps of tests/package/run.sh inside the fresh Debian root, as its root user.
# Usage: in-root.sh PACKAGE.deb VERSION DISPLAY FILE-LIST
set -uo pipefail
deb=$1 version=$2 display=$3 files=$4
metainfo=/usr/share/metainfo/io.github.dulcora.dulcora.metainfo.xml
entry=/usr/share/applications/dulcora.desktop
help_page=/usr/share/dulcora/dulcora-help.html

failures=0
pass() { echo "ok - $1"; }
fail() { echo "FAIL - $1"; failures=$((failures + 1)); }
die() { echo "FAIL - $1"; exit 1; }
quiet() { "$@" >/tmp/step.log 2>&1 || { cat /tmp/step.log; return 1; }; }
apt_get() { quiet apt-get -y -q -o Dpkg::Use-Pty=0 "$@"; }

echo "== installing the package"
apt_get update || die "apt-get update"
# What the test itself uses; a user would have a desktop instead.
apt_get install --no-install-recommends xvfb xdotool x11-xkb-utils desktop-file-utils \
    appstream man-db || die "installing the test's tools"
find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \) -prune \
    -o -type d -print | sort >/tmp/dirs-before.txt

# What a user has beside the program: settings with no output device (no sound card here) and
# a saved take. They are the user's, and stay.
printf '[General]\nDevice=-1\n' >/root/dulcora.ini
printf 'MThd\0\0\0\6\0\0\0\1\1\340' >/root/take.mid
md5sum /root/dulcora.ini /root/take.mid >/tmp/user-files.md5

apt_get install "$deb" || die "apt-get install $deb"
for package in dulcora libqt6widgets6 libfluidsynth3 librtmidi6 fonts-ipafont-gothic \
    qt6-qpa-plugins; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii' ||
        fail "$package was not installed"
done
dpkg-query -W -f='${db:Status-Abbrev}\n' timgm6mb-soundfont fluid-soundfont-gm 2>/dev/null |
    grep -q '^ii' || fail "no General MIDI SoundFont was installed"
pass "apt-get installed dulcora $(dpkg-query -W -f='${Version}' dulcora) with its dependencies"

echo "== the installed program"
fake_bin=$(mktemp -d)
record=/tmp/xdg-open.txt
# Records how the program asked for its help page; Qt opens documents with the first xdg-open.
cat >"$fake_bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$record.part" && mv "$record.part" "$record"
EOF
chmod 755 "$fake_bin/xdg-open"
export DISPLAY=$display
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
program_pid=
stop() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap stop EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
setxkbmap us

# Started as the desktop starts it: the entry's command, in the home folder.
command=$(sed -n 's/^Exec=//p' "$entry")
(cd "$HOME" && exec env PATH="$fake_bin:$PATH" QT_QPA_PLATFORM=xcb JACK_NO_START_SERVER=1 \
    $command >/tmp/dulcora.log 2>&1) &
program_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Dulcora$' 2>/dev/null | head -1)
if [ -n "$window" ]; then
    geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    pass "the window of $(readlink "/proc/$program_pid/exe") is shown ($geometry), started in $(readlink "/proc/$program_pid/cwd")"
    [ "$(readlink "/proc/$program_pid/exe")" = /usr/bin/dulcora ] ||
        fail "the program that runs is not /usr/bin/dulcora"
    [ "$(readlink "/proc/$program_pid/cwd")" = "$HOME" ] || fail "it was not started in $HOME"

    xdotool windowfocus --sync "$window"
    xdotool key --window "$window" alt+h
    # The help menu's popup is the program's second window; its keys go to the popup.
    for _ in $(seq 100); do
        [ "$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l)" -gt 1 ] && break
        sleep 0.1
    done
    xdotool key h
    for _ in $(seq 100); do [ -e "$record" ] && break; sleep 0.1; done
    if [ "$(cat "$record" 2>/dev/null)" = "file://$help_page" ] && [ -s "$help_page" ]; then
        pass "the help command opens $help_page"
    else
        fail "the help command asked for '$(cat "$record" 2>/dev/null)', not file://$help_page"
    fi
else
    fail "no window of Dulcora within 30 s"
    cat /tmp/dulcora.log
fi
stop
trap - EXIT

echo "== the installed metadata"
quiet desktop-file-validate "$entry" && pass "desktop-file-validate $entry" ||
    fail "desktop-file-validate $entry"
# Without a Path key, the desktop starts the program in the home folder, where its settings are.
grep -q '^Path=' "$entry" && fail "the desktop entry sets a working folder: $(grep '^Path=' "$entry")"
quiet appstreamcli validate --no-net --strict "$metainfo" &&
    pass "appstreamcli validate --no-net --strict $(basename "$metainfo")" ||
    fail "appstreamcli validate $metainfo"
grep -q "<release version=\"$version\"" "$metainfo" && pass "the metainfo's release is $version" ||
    fail "the metainfo names no release $version"
page=$(MANWIDTH=80 man --warnings dulcora 2>/tmp/man-warnings.txt)
if printf '%s\n' "$page" | grep -q 'dulcora - software MIDI keyboard' &&
    [ ! -s /tmp/man-warnings.txt ]; then
    pass "man dulcora shows the manual page"
else
    fail "man dulcora: $(cat /tmp/man-warnings.txt)"
fi

echo "== removing the package"
apt_get remove dulcora || die "apt-get remove dulcora"
state=$(dpkg-query -W -f='${db:Status-Abbrev}' dulcora 2>/dev/null)
case "$state" in
    "" | un*) pass "dpkg keeps no record of dulcora" ;;
    *) fail "dpkg still knows dulcora as '$state'" ;;
esac
left=()
while read -r path; do
    path=${path%/}
    [ -z "$path" ] || [ "$path" = / ] && continue
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        # A folder stays only where it was before or where another package has files.
        grep -qx "$path" /tmp/dirs-before.txt || dpkg-query -S "$path" >/dev/null 2>&1 ||
            left+=("$path/")
    elif [ -e "$path" ] || [ -L "$path" ]; then
        left+=("$path")
    fi
done <"$files"
# Files that no package lists, such as what a script of the package would have made. The pages
# man formatted for root above are man-db's cache, which its daily job prunes.
while read -r path; do left+=("$path"); done < <(find / -xdev \( -path /proc -o -path /sys \
    -o -path /dev -o -path /run -o -path /tmp -o -path /root -o -path /var/cache/man \) -prune \
    -o -iname '*dulcora*' -print)
[ ${#left[@]} -eq 0 ] && pass "nothing of the package is left" ||
    fail "left behind: ${left[*]}"
md5sum --quiet -c /tmp/user-files.md5 && pass "the user's dulcora.ini and take stay as they were" ||
    fail "the user's files changed"

[ "$failures" -eq 0 ]
