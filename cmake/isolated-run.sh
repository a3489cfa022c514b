#!/usr/bin/env bash
# Runs a test process with a home, config, data and scratch folder of its own, so that the
# settings store and the Documents folder never touch the user's, and parallel
# tests never share a settings file. --xvfb also gives it a virtual display.
set -u
xvfb=0
if [ "${1:-}" = "--xvfb" ]; then xvfb=1; shift; fi
# A sanitizer build (scripts/sanitize.sh): a program not built with the sanitizers, the
# system's python3 loading our module above all, needs their runtimes loaded first. The
# test command and its children get them, the X server does not.
if [ -n "${OL_SANITIZER_PRELOAD:-}" ]; then
  set -- env "LD_PRELOAD=$OL_SANITIZER_PRELOAD${LD_PRELOAD:+ $LD_PRELOAD}" "$@"
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/oltest.XXXXXX")
xvfb_pid=
finish() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap finish EXIT
mkdir -p "$tmp/home/Documents" "$tmp/config" "$tmp/data" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
export XDG_RUNTIME_DIR="$tmp/runtime" OL_TEST_TMP="$tmp"
# Scratch files too: tests that name a file in the temporary folder must not meet the
# same name written by a test running beside them.
mkdir -p "$tmp/scratch"
export TMPDIR="$tmp/scratch" TEST_TMPDIR="$tmp/scratch/"
unset XDG_DOCUMENTS_DIR
if [ $xvfb -eq 1 ]; then
  unset QT_QPA_PLATFORM
  # The server takes a free display itself and says which (-displayfd): a display chosen
  # by the lock files found, as xvfb-run -a does, was taken twice by tests starting
  # together, and one test's programs met the other's server.
  export XAUTHORITY="$tmp/Xauthority"
  cookie=$(mcookie)
  # The server takes every cookie of its file, whatever display it names.
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie" 2>/dev/null
  mkfifo "$tmp/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$XAUTHORITY" \
    3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # The number comes once the server accepts connections; end of file if it ended first.
  number=
  read -r -t 120 number <"$tmp/display"
  if [ -z "$number" ]; then
    echo "isolated-run.sh: Xvfb did not start:" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
  xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
  export DISPLAY=":$number"
  "$@"
else
  export QT_QPA_PLATFORM=offscreen
  "$@"
fi
