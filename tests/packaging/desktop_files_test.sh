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
# Each rendered icon is a PNG of the size its folder names (width and height follow the
# signature and the header chunk's length and type).
for size in 32 48 64 128; do
  png=$theme/${size}x${size}/apps/$app_id.png
  read -r -a header < <(od -An -v -tx1 -N24 "$png" | tr -s ' \n' ' ')
  [ "${header[*]:0:8}" = "89 50 4e 47 0d 0a 1a 0a" ] || { echo "not a PNG: $png"; exit 1; }
  dimensions=$((16#${header[16]}${header[17]}${header[18]}${header[19]}))x$((16#${header[20]}${header[21]}${header[22]}${header[23]}))
  [ "$dimensions" = "${size}x${size}" ] || { echo "$png is $dimensions"; exit 1; }
done
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$generated/$app_id.metainfo.xml"
grep -q "^Icon=$app_id\$" "$generated/$app_id.desktop"
# pkexec finds the policy by the helper's path, so it must name the installed one.
grep -q '<annotate key="org.freedesktop.policykit.exec.path">/.*/clickvane/clickvane-input-access</annotate>' \
  "$generated/$app_id.policy"
echo "ok: desktop entry, metainfo, policy and icon are valid"
