#!/usr/bin/env bash
# Installs the Debian packages KLV needs to build and test, where missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-dev pkg-config
  libncurses-dev libgmp-dev libcups2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux cups-daemon cups-client
  parallel dpkg-dev
  libcairo2-dev libfontconfig-dev fonts-dejavu-core poppler-utils
  libarchive-dev libarchive-tools
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
