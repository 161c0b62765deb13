#!/usr/bin/env bash
# The input-access helper against fake roots: it refuses arguments, installs the
# rule root-owned with mode 0644, re-triggers the Magic Mice and uinput and
# nothing else (no trackpad), a second run changes nothing, an administrator's
# mask or own rule in /etc stays, and an earlier version of ours is replaced.
# Arguments: the helper as installed, its testable copy, the rule it must carry,
# an earlier version of the rule.
set -euo pipefail
helper=$1 testable=$2 rule=$3 earlier_rule=$4

# The files must come out root-owned: an unprivileged run goes through fakeroot.
if [ "$(id -u)" -ne 0 ]; then
  command -v fakeroot >/dev/null || { echo "SKIP: needs root or fakeroot"; exit 77; }
  exec fakeroot -- bash "$0" "$@"
fi

source "$(dirname "$0")/checks.sh"

# One event node of an input device with the ids `vendor:product`.
add_event_node() {
  local root=$1 node=$2 ids=$3
  local input=$root/sys/devices/hid-$node/input
  mkdir -p "$input/$node" "$input/id" "$root/sys/class/input"
  ln -s "$input" "$input/$node/device"
  echo "${ids%:*}" >"$input/id/vendor"
  echo "${ids#*:}" >"$input/id/product"
  ln -s "$input/$node" "$root/sys/class/input/$node"
}

# A root with two Magic Mice (the second generation and the 2024 model), a
# Magic Trackpad, another mouse, a keyboard, and stand-ins for udevadm and
# modprobe that log their calls (modprobe makes the uinput device appear, as
# the real one does).
new_root() {
  local root=$work/$1
  mkdir -p "$root/bin"
  add_event_node "$root" event3 004c:0269
  add_event_node "$root" event4 046d:c52b
  add_event_node "$root" event5 05ac:0265
  add_event_node "$root" event6 045e:07a5
  add_event_node "$root" event7 05ac:0323
  printf '#!/bin/sh\necho "udevadm $*" >>"%s/calls"\n' "$root" >"$root/bin/udevadm"
  printf '#!/bin/sh\necho "modprobe $*" >>"%s/calls"\nmkdir -p "%s/sys/devices/virtual/misc/uinput"\n' \
    "$root" "$root" >"$root/bin/modprobe"
  chmod +x "$root/bin/udevadm" "$root/bin/modprobe"
  echo "$root"
}

run() { # root, then arguments
  local root=$1
  shift
  : >"$root/calls"
  CLICKVANE_HELPER_TEST_ROOT=$root "$testable" "$@" >"$root/out" 2>&1
}

installed() { echo "$1/etc/udev/rules.d/70-clickvane.rules"; }
same_rule() { cmp -s "$rule" "$(installed "$1")"; }
owner_mode() { [ "$(stat -c %u:%g:%a "$(installed "$1")")" = 0:0:644 ]; }
only_rule_in_etc() { [ "$(ls -A "$1/etc/udev/rules.d")" = 70-clickvane.rules ]; }
calls_are() { # root, expected lines
  local root=$1
  shift
  diff <(printf '%s\n' "$@") "$root/calls"
}
exits_with() { # status, command...
  local want=$1 got=0
  shift
  "$@" >/dev/null 2>&1 || got=$?
  [ "$got" = "$want" ]
}
trigger_line() {
  local s=$1/sys
  echo "udevadm trigger --settle --action=change $s/class/input/event3 $s/class/input/event7 $s/devices/virtual/misc/uinput"
}

echo "== arguments are refused before anything happens"
root=$(new_root refused)
for argument in x --root=/tmp ""; do
  check "installed helper refuses '$argument'" exits_with 2 "$helper" "$argument"
  check "testable helper refuses '$argument'" exits_with 2 run "$root" "$argument"
done
check "nothing written or run" test ! -e "$root/etc" -a ! -s "$root/calls"

echo "== first run"
root=$(new_root fresh)
check "succeeds" run "$root"
check "rule is the shipped one" same_rule "$root"
check "rule is root-owned 0644" owner_mode "$root"
check "no temporary file left" only_rule_in_etc "$root"
check "reloads, loads uinput, triggers the Magic Mice and uinput only" calls_are "$root" \
  "udevadm control --reload" "modprobe uinput" "$(trigger_line "$root")"

echo "== second run"
touch -d 2001-01-01 "$(installed "$root")"
before=$(stat -c %i:%Y:%u:%g:%a "$(installed "$root")")
check "succeeds" run "$root"
check "rule untouched" test "$before" = "$(stat -c %i:%Y:%u:%g:%a "$(installed "$root")")"
check "reloads and triggers again" calls_are "$root" "udevadm control --reload" "$(trigger_line "$root")"

echo "== our rule with loosened permissions is set right"
chmod 0666 "$(installed "$root")"
check "succeeds" run "$root"
check "rule is the shipped one" same_rule "$root"
check "rule is root-owned 0644" owner_mode "$root"

echo "== an upgrade replaces the earlier version of our rule"
cp "$earlier_rule" "$(installed "$root")"
check "succeeds" run "$root"
check "rule is the shipped one" same_rule "$root"

echo "== the packaged rule is used where udev reads it"
mkdir -p "$root/usr/lib/udev/rules.d"
cp "$rule" "$root/usr/lib/udev/rules.d/"
check "succeeds" run "$root"
check "no copy in /etc shadows it" test -z "$(ls -A "$root/etc/udev/rules.d")"
check "reloads and triggers" calls_are "$root" "udevadm control --reload" "$(trigger_line "$root")"

echo "== the administrator's mask and own rule stay"
for placed in mask own; do
  root=$(new_root "admin-$placed")
  mkdir -p "$root/etc/udev/rules.d"
  if [ "$placed" = mask ]; then
    ln -s /dev/null "$(installed "$root")"
  else
    echo 'KERNEL=="event*", MODE="0666"' >"$(installed "$root")"
  fi
  before=$(stat -c %i:%Y:%u:%g:%a:%F "$(installed "$root")")
  check "$placed: fails" exits_with 1 run "$root"
  check "$placed: says why" grep -q "administrator's own" "$root/out"
  check "$placed: untouched" test "$before" = "$(stat -c %i:%Y:%u:%g:%a:%F "$(installed "$root")")"
  if [ "$placed" = mask ]; then
    check "mask: still a link to /dev/null" test "$(readlink "$(installed "$root")")" = /dev/null
  fi
  check "$placed: nothing else in /etc" only_rule_in_etc "$root"
  mkdir -p "$root/usr/lib/udev/rules.d"
  cp "$rule" "$root/usr/lib/udev/rules.d/"
  check "$placed: stays beside the packaged rule too" exits_with 1 run "$root"
  check "$placed: still untouched" test "$before" = "$(stat -c %i:%Y:%u:%g:%a:%F "$(installed "$root")")"
done

echo "== udev not running"
root=$(new_root no-udev)
printf '#!/bin/sh\nexit 1\n' >"$root/bin/udevadm"
check "fails" exits_with 1 run "$root"
check "says why" grep -q "could not reload udev" "$root/out"

if [ -z "${FAKEROOTKEY:-}" ] && command -v setpriv >/dev/null; then
  echo "== not root"
  # A copy nobody can reach wherever the checkout lies.
  install -d -m 755 "$work/nobody"
  install -m 755 "$helper" "$work/nobody/helper"
  chmod 755 "$work"
  check "refuses to run" exits_with 1 setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$work/nobody/helper"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
