#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program: the desktop program
# olgui when there is a display to show it on. Without one (a console, a CI job) it
# optimises the tutorial scenario with the console runner on a fresh copy of the
# tutorial project and prints its NPV.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${OL_BUILD_DIR:-$root/build}"
if [ -x "$build/app/olgui" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; }; then
  exec "$build/app/olgui" "$@"
fi

tutorial="$build/app/doc/Orelane/Tutorial"
work="$build/run"
rm -rf "$work"
mkdir -p "$work"
cp "$tutorial/Rivazu_Strategy_Optimization.h5" "$work/"
project="$work/Rivazu_Strategy_Optimization.h5"
listing=$("$build/runner/kavrik" -h "$project" -l all || true)
echo "$listing" | grep -E '^-'
tree=$(echo "$listing" | awk -F'[ ,]+' '/^- [0-9]/ {print $2; exit}')
scenario=$(echo "$listing" | awk -F'[ ,]+' '/^---- [0-9]/ {print $2; exit}')
"$build/runner/kavrik" -h "$project" -t "$tree" -s "$scenario" "$@"
echo "Report: $(find "$work" -name '*.xlsx' | head -n 1)"
