#!/usr/bin/env bash
# Builds the Debian package from this build, checks its dependencies and file
# list, installs it into a throw-away root with dpkg and removes it again.
# Arguments: the build folder, its install prefix, the application id, and 1
# when the build has the application itself.
set -euo pipefail
build=$1 prefix=$2 app_id=$3 has_app=$4

# dpkg sets owners as it unpacks: an unprivileged run goes through fakeroot.
if [ "$(id -u)" -ne 0 ]; then
  command -v fakeroot >/dev/null || { echo "SKIP: needs root or fakeroot"; exit 77; }
  exec fakeroot -- bash "$0" "$@"
fi

source "$(dirname "$0")/checks.sh"

echo "== building the package"
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(find "$work/cpack" -maxdepth 1 -name 'clickvane_*.deb')
[ -f "$deb" ] || { echo "FAILED: no package built"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dependency in "libc6 (" "udev" "kmod" "pkexec | policykit-1"; do
  check "depends on $dependency" grep -qF "$dependency" <<<"$depends"
done

expected=(
  "$prefix/bin/clickvane-replay"
  "$prefix/libexec/clickvane/clickvane-input-access"
  "$prefix/lib/udev/rules.d/70-clickvane.rules"
  "$prefix/share/polkit-1/actions/$app_id.policy"
  "$prefix/share/applications/$app_id.desktop"
  "$prefix/share/metainfo/$app_id.metainfo.xml"
  "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"
)
for size in 32 48 64 128; do
  expected+=("$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
[ "$has_app" = 1 ] && expected+=("$prefix/bin/clickvane")
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|p' | grep -v '/$' | sort >"$work/files"
check "holds exactly the expected files" diff <(printf '%s\n' "${expected[@]}" | sort) "$work/files"

echo "== installing into a throw-away root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# Outside a chroot the maintainer scripts see DPKG_ROOT and leave this machine's
# udev alone; the root has none of the dependencies.
dpkg_root() { dpkg --root="$root" --force-script-chrootless --force-depends "$@" >>"$work/dpkg.log" 2>&1; }
check "installs" dpkg_root --install "$deb"
mode_of() { stat -c %u:%g:%a "$root$1"; }
check "helper is root-owned 0755" test "$(mode_of "$prefix/libexec/clickvane/clickvane-input-access")" = 0:0:755
check "rule is root-owned 0644" test "$(mode_of "$prefix/lib/udev/rules.d/70-clickvane.rules")" = 0:0:644
check "dpkg lists the files" diff "$work/files" <(dpkg --root="$root" --listfiles clickvane | grep -Fx -f "$work/files" | sort)

echo "== an upgrade and a removal keep the administrator's mask"
etc_rule=$root/etc/udev/rules.d/70-clickvane.rules
mkdir -p "$root/etc/udev/rules.d"
ln -s /dev/null "$etc_rule"
check "upgrades" dpkg_root --install "$deb"
check "the mask stays after the upgrade" test "$(readlink "$etc_rule")" = /dev/null
check "removes" dpkg_root --remove clickvane
check "the mask stays after the removal" test "$(readlink "$etc_rule")" = /dev/null
rm "$etc_rule"

echo "== purging it"
# A copy of the rule the helper put in /etc, as a run from the source tree does.
check "installs again" dpkg_root --install "$deb"
cp "$root$prefix/lib/udev/rules.d/70-clickvane.rules" "$root/etc/udev/rules.d/"
check "purges" dpkg_root --purge clickvane
check "no file is left behind" test -z "$(find "$root" -type f -not -path "$root/var/lib/dpkg/*")"
check "dpkg knows it is gone" test -z "$(dpkg --root="$root" --list 2>/dev/null | grep '^ii *clickvane ' || true)"

if [ "$failures" -ne 0 ]; then
  cat "$work/dpkg.log"
  echo "$failures check(s) failed"
  exit 1
fi
