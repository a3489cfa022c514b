#!/usr/bin/env bash
# Starts programs under isolated-run.sh --xvfb all at once, as ctest -j starts window
# tests: each must reach a display of its own. A display chosen by the lock files in /tmp
# was taken twice by programs starting together, and one of them met a server that did
# not know its cookie.
set -u
runner="$1"
count="${2:-16}"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for i in $(seq 1 "$count"); do
  "$runner" --xvfb /usr/bin/python3 -c \
    'import os, tkinter; root = tkinter.Tk(); root.update(); print(os.environ["DISPLAY"])' \
    >"$out/$i" 2>&1 &
done
wait
failed=0
for i in $(seq 1 "$count"); do
  if ! grep -q '^:[0-9]' "$out/$i"; then
    echo "program $i found no display of its own:"
    sed 's/^/  /' "$out/$i"
    failed=1
  fi
done
displays=$(cat "$out"/* | grep '^:[0-9]' | sort | uniq -d)
if [ -n "$displays" ]; then
  echo "displays taken twice: $displays"
  failed=1
fi
exit $failed
