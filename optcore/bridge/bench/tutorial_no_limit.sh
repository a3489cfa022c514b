#!/bin/sh
# The tutorial's "Plant 10 Mtpa" with no time limit stored (the run goes by its work), on
# every core, pinned to four and pinned to two: NPV, gap to the bound and wall time each.
# Usage: tutorial_no_limit.sh [BUILD_DIR] (default: build next to this source tree)
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build}
bench="$build/optcore/bridge/optcore_rules_bench"
project="$build/app/doc/Orelane/Tutorial/Rivazu_Strategy_Optimization.h5"
[ -x "$bench" ] || { echo "no $bench: build the target optcore_rules_bench" >&2; exit 1; }
[ -f "$project" ] || { echo "no $project: build the tutorial" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for pin in "" "taskset -c 0-3" "taskset -c 0,1"; do
    echo "== ${pin:-every core} (load $(cut -d' ' -f1 /proc/loadavg))"
    # shellcheck disable=SC2086
    $pin "$bench" "$project" --time-limit none --dir "$dir" 2>"$dir/log" | grep '^summary:' ||
        { tail -n 20 "$dir/log"; exit 1; }
done
