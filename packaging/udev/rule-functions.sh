# The event nodes of the Magic Mice the udev rule names, by the same ids, below
# the sysfs folder in $sys; then uinput's device when it exists.
rule_devices() {
  for node in "$sys"/class/input/event*; do
    vendor=$(cat "$node/device/id/vendor" 2>/dev/null) || continue
    product=$(cat "$node/device/id/product" 2>/dev/null) || continue
    case "$vendor:$product" in
    05ac:030d | 004c:0269 | 05ac:0269 | 004c:0323 | 05ac:0323) echo "$node" ;;
    esac
  done
  [ ! -e "$sys/devices/virtual/misc/uinput" ] || echo "$sys/devices/virtual/misc/uinput"
}

# Whether the file is, byte for byte, a rule an earlier version shipped: such a
# copy in /etc is ours to replace or remove.
earlier_rule() {
  [ -f "$1" ] && [ ! -L "$1" ] || return 1
  case "$(sha256sum <"$1")" in
  "00936c993cc2c31c75482fdf15a069657b574d5c1d8950e3e0108e9375211175  -") return 0 ;;
  esac
  return 1
}
