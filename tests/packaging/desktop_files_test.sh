#!/usr/bin/env bash
# The desktop entry, the AppStream metainfo, the polkit policy and the icon, as
# the desktop's own tools read them.
# Arguments: the folder the build writes them to, the application id, the icon.
set -euo pipefail
generated=$1 app_id=$2 icon=$3

desktop-file-validate "$generated/$app_id.desktop"
appstreamcli validate --no-net --explain "$generated/$app_id.metainfo.xml"
xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$generated/$app_id.policy"
xmllint --noout "$icon"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$generated/$app_id.metainfo.xml"
grep -q "^Icon=$app_id\$" "$generated/$app_id.desktop"
# pkexec finds the policy by the helper's path, so it must name the installed one.
grep -q '<annotate key="org.freedesktop.policykit.exec.path">/.*/clickvane/clickvane-input-access</annotate>' \
  "$generated/$app_id.policy"
echo "ok: desktop entry, metainfo, policy and icon are valid"
