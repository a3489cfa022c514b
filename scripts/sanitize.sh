#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder
# of its own and runs the whole suite with it, the window tests under xvfb included. Run it
# before a release: it takes hours (see scripts/sanitize.md) and is not part of CI. It fails
# when a test fails or any process wrote a sanitizer report, and names the reports.
#
#   OL_SANITIZE_BUILD_DIR     build folder (default: build-sanitize beside build)
#   OL_JOBS                   build and test parallelism (default: nproc)
#   OL_SANITIZE_BUILD_ONLY=1  configure and build only
#   OL_SANITIZE_TIMEOUT_FACTOR  multiplies every test's time limit (default: 4)
#   Further arguments go to ctest (-R oldb_tests, -L regression, ...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${OL_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
# An absolute path: the tests run in folders of their own and write their reports here.
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs="${OL_JOBS:-$(nproc)}"
# The engine's tests run several times slower with the sanitizers.
timeout_factor="${OL_SANITIZE_TIMEOUT_FACTOR:-4}"
start=$(date +%s)

# Sanitizer objects are large and none is shared with the normal build: keep them out of
# the compiler cache the normal builds share.
export CCACHE_DISABLE="${CCACHE_DISABLE:-1}"

# Every process writes its report to a file of its own: a child whose output its test
# swallows (a Python child, a console runner killed on purpose) is caught too.
reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# Every test's whole output, passed tests' too, of this run.
testlog="$build/Testing/Temporary/LastTest.log"
rm -f "$testlog"
supp="$root/scripts/sanitize"
export ASAN_OPTIONS="log_path=$reports/report:log_exe_name=1:abort_on_error=1:detect_leaks=0:check_initialization_order=1:suppressions=$supp/asan.supp"
export UBSAN_OPTIONS="log_path=$reports/report:log_exe_name=1:halt_on_error=1:abort_on_error=1:print_stacktrace=1:report_error_type=1:suppressions=$supp/ubsan.supp"

# Lists the reports, and fails when there is one. UndefinedBehaviorSanitizer beside
# AddressSanitizer (GCC) writes to standard error despite log_path: its reports are
# found in the tests' output.
finish() {
  local status=$1 minutes=$(( ($(date +%s) - start + 59) / 60 )) found inline
  found=$(find "$reports" -type f | sort)
  if [ -n "$found" ]; then
    echo
    echo "Sanitizer reports ($(echo "$found" | wc -l)) in $reports:"
    while IFS= read -r f; do
      echo "  $(basename "$f"): $(grep -m1 -E '^SUMMARY:|runtime error:' "$f" || head -n 1 "$f")"
    done <<<"$found"
    status=1
  fi
  inline=$(grep -n -E 'runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer' \
             "$testlog" 2>/dev/null | cut -c1-300 || true)
  if [ -n "$inline" ]; then
    echo
    echo "Sanitizer reports in the tests' output ($testlog, line: report):"
    echo "$inline" | sed 's/^/  /'
    status=1
  fi
  echo "sanitize.sh: $minutes min, $([ "$status" -eq 0 ] && echo "clean" || echo "FAILED")"
  exit "$status"
}

sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer"
# -O1 keeps the engine tests near their time; -g1 gives files and lines in the reports.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" \
  -DCMAKE_MODULE_LINKER_FLAGS="$sanitize" -DOL_TEST_TIMEOUT_FACTOR="$timeout_factor" >/dev/null
# The build runs the test programs too (to list their tests): with these options already.
cmake --build "$build" -j "$jobs" || finish 1
if [ "${OL_SANITIZE_BUILD_ONLY:-0}" = 1 ]; then finish 0; fi

# The runtimes our libraries were linked with, loaded first into the programs that are not
# built with them (the system's python3 loading pyoldb); cmake/isolated-run.sh applies it.
preload=$(ldd "$build/oldb/liboldb.so" | awk '/lib(asan|ubsan)\.so/ {print $3}' | paste -sd' ')
if [ -z "$preload" ]; then
  echo "sanitize.sh: $build/oldb/liboldb.so is not linked with the sanitizer runtimes" >&2
  exit 1
fi
export OL_SANITIZER_PRELOAD="$preload"

cd "$build"
set +e
ctest -j "$jobs" --output-on-failure "$@"
status=$?
set -e

finish "$status"
