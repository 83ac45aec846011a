#!/usr/bin/env bash
# Installs the Debian packages Dulcora needs that are missing. Usage: install-packages.sh run|test
set -euo pipefail

# bookworm's FluidSynth CMake files name /usr/bin/fluidsynth, so configuring fails without the
# program's package. libx11-dev and libxkbcommon-dev: the keys' legends read the layout in use
# from the X server.
build_packages=(cmake g++ make pkg-config clang-format qt6-base-dev qt6-qpa-plugins
    libfluidsynth-dev fluidsynth librtmidi-dev jackd2 libjack-jackd2-dev libgtest-dev libgmock-dev
    libbenchmark-dev libx11-dev libxkbcommon-dev timgm6mb-soundfont fonts-ipafont-gothic)
run_packages=(xvfb xdotool imagemagick)
# x11-utils brings xmessage and xwininfo, procps pgrep: a minimal Debian has neither. The
# package test makes its fresh root with debootstrap and looks up libraries with dpkg-shlibdeps,
# which CPack calls only where `file` tells it the binaries.
# The MIDI file reader is fuzzed with clang's libFuzzer, whose runtime is only recommended.
# bench/run.sh traces the start-up with strace; the package test checks the package with lintian.
# The SoundFont tests choose a second installed font, the small FluidR3Mono (.sf3), and hear it
# through a PulseAudio server of their own on a null sink.
test_packages=(xvfb xdotool x11-xkb-utils x11-utils procps imagemagick python3-mido sox
    debootstrap dpkg-dev file clang libclang-rt-dev strace lintian fluidr3mono-gm-soundfont
    pulseaudio pulseaudio-utils)

case "${1:-test}" in
    run) wanted=("${build_packages[@]}" "${run_packages[@]}") ;;
    test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
    *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
# jackd2 swaps the JACK development library and takes librtmidi-dev with it unless both come
# in the same transaction, so the pair always goes together.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" librtmidi-dev libjack-jackd2-dev >/dev/null
