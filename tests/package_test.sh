#!/usr/bin/env bash
# The Debian package README tells users to build: the three programs, their manual pages, and the
# libraries they need declared. Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/klv_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/klv ./usr/bin/klv-convert ./usr/bin/klv-print ./usr/share/man/man1/klv.1 \
    ./usr/share/man/man1/klv-convert.1 ./usr/share/man/man1/klv-print.1 \
    ./usr/share/doc/klv/copyright ./usr/share/doc/klv/changelog.gz \
    ./usr/share/bash-completion/completions/klv ./usr/share/bash-completion/completions/klv-convert \
    ./usr/share/bash-completion/completions/klv-print; do
  grep -q " $f\$" <<<"$contents" || { echo "missing $f in $deb"; echo "$contents"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
libs="libcups2 libncursesw6 libpaper1 libcairo2"
# A static klv-convert carries GMP itself.
if ldd "$build/cli/klv-convert" 2>/dev/null | grep -q libgmp; then libs="$libs libgmp10"; fi
for lib in $libs; do
  grep -q "$lib" <<<"$depends" || { echo "Depends lacks $lib: $depends"; exit 1; }
done
# dpkg and apt show the description as it stands.
long=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
[ -z "$long" ] || { echo "description lines over 80 columns:"; echo "$long"; exit 1; }
mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
gzip -t "$out/root/usr/share/doc/klv/changelog.gz" || { echo "changelog.gz is no gzip file"; exit 1; }
grep -q '^License: Expat' "$out/root/usr/share/doc/klv/copyright" || { echo "copyright names no licence"; exit 1; }
echo "package ok: $(basename "$deb"), Depends: $depends"
