#!/usr/bin/env bash
# The udev rule parses cleanly with the system's udev, and its name sorts where
# it must: before 70-mouse.rules (which reads the bus it sets for our virtual
# mice) and before 73-seat-late.rules (which turns its tag into ACLs). Which
# devices it matches is checked against real devices in the virtual machine.
# Argument: the rule file.
set -euo pipefail
rule=$1
name=$(basename "$rule")

for later in 70-mouse.rules 73-seat-late.rules; do
  if [[ ! "$name" < "$later" ]]; then
    echo "FAILED: $name does not sort before $later"
    exit 1
  fi
done

# Parse it as udev does, alone in a private /etc/udev/rules.d.
device=$(find /sys/class/misc /sys/class/net -mindepth 1 -maxdepth 1 2>/dev/null | head -n 1)
if ! command -v udevadm >/dev/null || [ -z "$device" ] || ! unshare -m true 2>/dev/null; then
  echo "SKIP: needs udevadm, a device in sysfs and a private mount namespace"
  exit 77
fi
rules=$(mktemp -d)
trap 'rm -rf "$rules"' EXIT
cp "$rule" "$rules/"
# shellcheck disable=SC2016 # the inner shell expands its own arguments
log=$(unshare -m sh -c 'mount --bind "$1" /etc/udev/rules.d && udevadm test --action=add "$2" 2>&1' \
  sh "$rules" "$device")
grep -q "Reading rules file: /etc/udev/rules.d/$name" <<<"$log" || {
  echo "FAILED: udev did not read the rule"
  exit 1
}
if grep "/etc/udev/rules.d/$name:" <<<"$log"; then
  echo "FAILED: udev reports the lines above"
  exit 1
fi
echo "ok: $name parses cleanly"
