#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "${OL_BUILD_DIR:-$root/build}"
ctest -j "${OL_JOBS:-$(nproc)}" --output-on-failure --timeout 900
