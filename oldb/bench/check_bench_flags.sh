#!/bin/sh
# A benchmark program answers --help with its usage and exit 0, and a lone unknown flag
# with its usage on stderr and exit 2, before any work starts (a wrong flag must never
# start a run of many minutes). Usage: check_bench_flags.sh PROGRAM [FIRST_ARGUMENT]
program=$1
first=$2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
fail() { echo "$program: $*"; echo "--- stdout"; cat "$out"; echo "--- stderr"; cat "$err"; exit 1; }

timeout 60 "$program" --help >"$out" 2>"$err"
code=$?
[ $code -eq 0 ] || fail "--help exits $code, not 0"
grep -qi -e usage -e "--benchmark_filter" "$out" || fail "--help prints no usage on stdout"

for args in "--no-such-flag" "$first --no-such-flag" "$first --no-such-flag 1"; do
    # shellcheck disable=SC2086
    timeout 60 "$program" $args >"$out" 2>"$err"
    code=$?
    [ $code -eq 2 ] || fail "'$args' exits $code, not 2"
    grep -qi usage "$err" || fail "'$args' prints no usage on stderr"
done
exit 0
