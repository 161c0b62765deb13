#!/usr/bin/env bash
# The package's removal script against a fake root: it removes the rule from
# /etc only when the file is byte for byte one we shipped (an administrator's
# mask or own rule stays), and takes back the seat user's ACL entries on the
# Magic Mice and uinput unless another rule still tags the node; a trackpad and
# other devices are not touched.
# Arguments: the testable removal script, the rule, an earlier version of it.
set -euo pipefail
postrm=$1 rule=$2 earlier_rule=$3

source "$(dirname "$0")/checks.sh"

# One event node with the ids `vendor:product`, and its device node with an ACL
# entry for the seat user.
add_node() {
  local root=$1 node=$2 ids=$3
  local input=$root/sys/devices/$node/input
  mkdir -p "$input/$node" "$input/id" "$root/sys/class/input" "$root/dev/input"
  ln -s "$input" "$input/$node/device"
  echo "${ids%:*}" >"$input/id/vendor"
  echo "${ids#*:}" >"$input/id/product"
  ln -s "$input/$node" "$root/sys/class/input/$node"
  printf 'user::rw-\nuser:alice:rw-\ngroup::rw-\nmask::rw-\nother::---\n' >"$root/dev/input/$node"
}

# Two Magic Mice, one still tagged by another rule; a trackpad; uinput; and
# stand-ins for udevadm, getfacl and setfacl working on the fake nodes.
new_root() {
  local root=$work/$1
  mkdir -p "$root/bin" "$root/sys/devices/virtual/misc/uinput"
  add_node "$root" event3 004c:0269
  add_node "$root" event4 05ac:0323
  add_node "$root" event5 05ac:0265
  cp "$root/dev/input/event3" "$root/dev/uinput"
  echo event4 >"$root/tagged_elsewhere"
  cat >"$root/bin/udevadm" <<FAKE
#!/bin/sh
echo "udevadm \$*" >>"$root/calls"
case "\$*" in
*--query=name*) n=\${3##*/}; [ "\$n" = uinput ] && echo uinput || echo "input/\$n" ;;
*--query=property*) grep -qx "\${3##*/}" "$root/tagged_elsewhere" && echo "CURRENT_TAGS=:seat:uaccess:" || echo "CURRENT_TAGS=:seat:" ;;
esac
FAKE
  printf '#!/bin/sh\ncat "$2"\n' >"$root/bin/getfacl"
  printf '#!/bin/sh\nsed -i "/^user:${2#u:}:/d" "$3"\n' >"$root/bin/setfacl"
  chmod +x "$root/bin/"*
  mkdir -p "$root/etc/udev/rules.d"
  echo "$root"
}

run() { # root, action
  CLICKVANE_POSTRM_TEST_ROOT=$1 sh "$postrm" "$2" >"$1/out" 2>&1
}
etc_rule() { echo "$1/etc/udev/rules.d/70-clickvane.rules"; }
has_user_entry() { grep -q '^user:alice:' "$1"; }

echo "== our copy goes, and the access the rule gave"
root=$(new_root ours)
cp "$rule" "$(etc_rule "$root")"
check "succeeds" run "$root" remove
check "our copy is removed" test ! -e "$(etc_rule "$root")"
check "the first mouse's entry is taken back" bash -c "! grep -q '^user:alice:' '$root/dev/input/event3'"
check "uinput's entry is taken back" bash -c "! grep -q '^user:alice:' '$root/dev/uinput'"
check "a mouse another rule still tags keeps it" has_user_entry "$root/dev/input/event4"
check "the trackpad is not touched" has_user_entry "$root/dev/input/event5"
check "the owner's entries stay" grep -q '^user::rw-' "$root/dev/input/event3"

echo "== an earlier version of ours goes too"
root=$(new_root earlier)
cp "$earlier_rule" "$(etc_rule "$root")"
check "succeeds" run "$root" purge
check "the earlier copy is removed" test ! -e "$(etc_rule "$root")"

echo "== the administrator's mask and own rule stay"
root=$(new_root mask)
ln -s /dev/null "$(etc_rule "$root")"
check "succeeds" run "$root" remove
check "the mask stays" test "$(readlink "$(etc_rule "$root")")" = /dev/null
root=$(new_root own)
{ cat "$rule"; echo '# edited'; } >"$(etc_rule "$root")"
check "succeeds" run "$root" purge
check "their rule stays" grep -q '^# edited' "$(etc_rule "$root")"

echo "== an upgrade is no removal"
root=$(new_root upgrade)
cp "$rule" "$(etc_rule "$root")"
check "succeeds" run "$root" upgrade
check "the rule stays" cmp -s "$rule" "$(etc_rule "$root")"
check "nothing is taken back" has_user_entry "$root/dev/input/event3"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
