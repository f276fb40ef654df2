#!/usr/bin/env bash
# Installs the Debian packages a build needs, when any is missing: through apt-get as
# root, through sudo otherwise.
#   scripts/ensure-deps.sh                 the compiler and CMake: enough for the two programs
#   scripts/ensure-deps.sh --tests         also what the tests need
#   scripts/ensure-deps.sh [--tests] PACKAGE...   and these packages too
set -euo pipefail
packages=(cmake g++ make)
if [ "${1:-}" = --tests ]; then
  shift
  # GoogleTest, libvterm for the screen behind the pseudo-terminal harness, and the time
  # zones that the clock test moves between.
  packages+=(libgtest-dev libvterm-dev tzdata)
fi
packages+=("$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >&2
