#!/bin/sh
# optcore_rules_bench refuses a --time-limit that is not whole seconds, none or unlimited
# (exit 2, the value named, the usage on stderr) before any work, instead of running without
# a limit; the values it knows pass that check. Usage: check_rules_bench_time_limit.sh BENCH
bench=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; cat "$tmp/err"; exit 1; }
for value in 5x -1 1.5 "" nonee 60s; do
    timeout 60 "$bench" /nonexistent.h5 --time-limit "$value" --dir "$tmp" >/dev/null 2>"$tmp/err"
    code=$?
    [ $code -eq 2 ] || fail "--time-limit '$value' exits $code, not 2"
    grep -q -- "--time-limit '$value' is not" "$tmp/err" || fail "--time-limit '$value' is not named"
    grep -qi usage "$tmp/err" || fail "--time-limit '$value' prints no usage"
done
for value in 60 0 none unlimited; do
    timeout 60 "$bench" /nonexistent.h5 --time-limit "$value" --dir "$tmp" >/dev/null 2>"$tmp/err"
    grep -q -- "--time-limit" "$tmp/err" && fail "--time-limit '$value' is refused"
done
exit 0
