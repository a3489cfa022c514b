#!/bin/sh
# optcore_scenario_bench makes the folder of --dir when it is missing, and with --keep
# leaves a project that the console runner can open; without --keep nothing stays.
# Usage: check_scenario_bench_dir.sh BENCH KAVRIK
bench=$1
kavrik=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; cat "$tmp/out" 2>/dev/null; exit 1; }
small="--blocks-per-side 4 --periods 2 --time-limit 1"

# shellcheck disable=SC2086
"$bench" $small --dir "$tmp/missing/below" --keep >"$tmp/out" 2>&1 || fail "--keep run exits $?"
project=$(sed -n 's/^KEPT project //p' "$tmp/out")
[ -n "$project" ] || fail "no kept project named"
case "$project" in "$tmp/missing/below/"*) ;; *) fail "kept project $project is not below --dir" ;; esac
[ -f "$project" ] || fail "kept project $project is missing"
"$kavrik" -h "$project" -l -l >"$tmp/list" 2>&1
grep -q -- "---- .*, S1" "$tmp/list" || fail "the kept project does not list its scenario: $(cat "$tmp/list")"

# shellcheck disable=SC2086
"$bench" $small --dir "$tmp/other" >"$tmp/out" 2>&1 || fail "plain run exits $?"
[ -d "$tmp/other" ] || fail "--dir was not made"
[ -z "$(ls -A "$tmp/other")" ] || fail "a run without --keep left $(ls -A "$tmp/other")"
grep -q "^KEPT" "$tmp/out" && fail "a run without --keep says it kept the project"
exit 0
