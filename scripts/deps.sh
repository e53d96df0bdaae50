#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and running
# Quillmere needs. Cheap when everything is already there: it only asks dpkg.
set -euo pipefail

PACKAGES=(
  # toolchain and build
  g++ cmake ninja-build make pkg-config clang-format
  # tests and micro benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # work-stealing pool and vectors
  libtbb-dev libglm-dev
  # window, GUI, icon decode; FreeType reads the colour emoji font
  libsdl2-dev libimgui-dev libstb-dev libpng-dev libfreetype-dev
  # the GUI's fonts: text faces, symbols, colour pictographs
  fonts-dejavu-core fonts-symbola fonts-noto-color-emoji
  # GPU compute: headers, loader, shader compiler, CPU driver for tests
  libvulkan-dev glslc spirv-tools mesa-vulkan-drivers
  # the window test: a virtual X server, Mesa's software OpenGL (GL 3.3
  # core through GLX), and Pillow and pngcheck to read its screenshots back;
  # the MP4 encoder
  xvfb xauth libgl1-mesa-dri libglx-mesa0 libegl1 python3 python3-pil pngcheck ffmpeg
  # the standalone HTML viewer test opens the page in a headless browser
  chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "deps: not root and no sudo; install these packages by hand: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
