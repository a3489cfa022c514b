#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${OL_BUILD_DIR:-$root/build}"
if [ -x "$build/app/olgui" ]; then
  exec "$build/app/olgui" "$@"
fi
echo "The desktop program is not part of this build yet; the libraries and their tests are." >&2
