#!/usr/bin/env bash
# The executable as a user starts it: questions about it need no display, a start without a
# display fails clearly instead of aborting, and a hang-up ends it like a terminate.
# Argument: the clickvane executable.
set -euo pipefail
program=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/config \
  XDG_STATE_HOME=$scratch/state XDG_DATA_HOME=$scratch/data
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

"$program" --version | grep -q '^Clickvane '
"$program" --help | grep -q -- '--headless'

# Exit 1 with the reason; run twice, so a lock left behind would show as "another instance".
expect_no_display() {
  local status=0
  "$@" 2>"$scratch/err" || status=$?
  if [ "$status" != 1 ] || ! grep -q 'no display' "$scratch/err"; then
    echo "'$*' without a display: exit $status"; cat "$scratch/err"; exit 1
  fi
}
for attempt in 1 2; do
  expect_no_display "$program"
  expect_no_display env DISPLAY=:7357 "$program"  # named, but no server there
done

"$program" --headless >"$scratch/out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q '^status: ' "$scratch/out" && break
  sleep 0.1
done
kill -HUP "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" != 0 ]; then
  echo "headless run after SIGHUP: exit $status"; cat "$scratch/out"; exit 1
fi
echo "ok: --help, --version, no display, SIGHUP"
