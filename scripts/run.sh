#!/usr/bin/env bash
# Installs what is missing, builds KLV and starts it in this terminal.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" run
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKLV_TESTS=OFF -DKLV_BENCH=OFF >/dev/null
# Everything the install rules take: the three programs and the changelog.
cmake --build "$here/build/release"
exec "$here/build/release/app/klv" "$@"
