#!/usr/bin/env bash
# The desktop entry, the AppStream metainfo, the polkit policy and the icon, as
# the desktop's own tools read them.
# Arguments: the folder the build writes them to, the application id, the icon theme folder.
set -euo pipefail
generated=$1 app_id=$2 theme=$3

desktop-file-validate "$generated/$app_id.desktop"
appstreamcli validate --no-net --explain "$generated/$app_id.metainfo.xml"
xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$generated/$app_id.policy"
xmllint --noout "$theme/scalable/apps/$app_id.svg"
# Each rendered icon is a PNG of the size its folder names: "WIDTHxHEIGHT" from its header chunk,
# which follows the 8-byte signature and the chunk's length and type.
png_size() {
  local bytes
  bytes=$(od -An -v -tx1 -N24 "$1" | tr -d ' \n')
  [ "${bytes:0:16}" = 89504e470d0a1a0a ] || return 1
  echo "$((16#${bytes:32:8}))x$((16#${bytes:40:8}))"
}
for size in 32 48 64 128; do
  png=$theme/${size}x${size}/apps/$app_id.png
  [ "$(png_size "$png")" = "${size}x${size}" ] || { echo "not a ${size}x${size} PNG: $png"; exit 1; }
done
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$generated/$app_id.metainfo.xml"
grep -q "^Icon=$app_id\$" "$generated/$app_id.desktop"
# pkexec finds the policy by the helper's path, so it must name the installed one.
grep -q '<annotate key="org.freedesktop.policykit.exec.path">/.*/clickvane/clickvane-input-access</annotate>' \
  "$generated/$app_id.policy"
echo "ok: desktop entry, metainfo, policy and icon are valid"
