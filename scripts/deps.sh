#!/usr/bin/env bash
# Installs the Debian packages KLV needs, where missing.
#   deps.sh run    what building and running klv, klv-convert and klv-print need
#   deps.sh test   that, and the tools the tests, benchmarks and fuzz targets use (the default)
set -euo pipefail
what=${1:-test}
run_packages=(
  cmake ninja-build g++ pkg-config
  libncurses-dev libgmp-dev libcups2-dev
  libcairo2-dev libfontconfig-dev fonts-dejavu-core libpaper-dev
  libarchive-dev
)
test_packages=(
  clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux cups-daemon cups-client cups-ipp-utils dbus-daemon iproute2
  parallel dpkg-dev poppler-utils libarchive-tools
)
case "$what" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: deps.sh [run|test]" >&2; exit 2 ;;
esac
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
