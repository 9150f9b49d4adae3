#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev openssl
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # the sanitizer pass builds with Clang, so both compilers build every change
    clang libclang-rt-dev
    python3-fonttools python3-brotli fonts-dejavu-core
    # the end-to-end run: a virtual display, mouse and screenshots, a dummy JACK server
    xvfb xdotool x11-utils imagemagick jackd2
)
# npm fetches the editor's fonts at configure time. A machine whose Node.js brings its
# own npm keeps it; Debian's npm package would conflict with it.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
fi
# jackd2 asks whether to enable realtime priority; answer it beforehand so nothing waits on a prompt.
if command -v debconf-set-selections >/dev/null; then
    echo "jackd2 jackd/tweak-rt-limits boolean false" | "${sudo[@]}" debconf-set-selections
fi
"${sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=600
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
