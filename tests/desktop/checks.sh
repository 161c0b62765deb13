# What every session script shares: checks that report and go on, polling, screenshots, and the
# StatusNotifierItem side of the tray. Sourced; the shell script defines `screenshot FILE`.

failures=0
shot_number=0

ok() { echo "ok: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# check DESCRIPTION COMMAND...
check() {
  local description=$1
  shift
  if "$@"; then ok "$description"; else fail "$description"; fi
}

# check_not DESCRIPTION COMMAND...: the description holds when COMMAND fails.
check_not() {
  local description=$1
  shift
  if "$@"; then fail "$description"; else ok "$description"; fi
}

# within SECONDS COMMAND...: true as soon as COMMAND succeeds.
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.3
  done
}

# shot NAME: the screen as the shell draws it, numbered in the order taken.
shot() {
  shot_number=$((shot_number + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$SHOTS" "$shot_number" "$1")
  screenshot "$file" || fail "screenshot $1"
}

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# The items the shell's StatusNotifierWatcher knows, one "service/path" a line (GNOME's
# extension writes "service@/path").
tray_items() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    RegisteredStatusNotifierItems 2>/dev/null | grep -o "'[^']*'" | tr -d "'"
}

# The item whose Id is the application's.
our_tray_item() {
  local item service path
  for item in $(tray_items); do
    service=${item%%/*}
    service=${service%@}
    path=/${item#*/}
    if gdbus call --session --dest "$service" --object-path "$path" \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Id 2>/dev/null |
        grep -qi clickvane; then
      echo "$item"
      return 0
    fi
  done
  return 1
}

# activate_tray_item: what a tray does on a click, for trays we cannot click.
activate_tray_item() {
  local item
  item=$(our_tray_item) || return 1
  local service=${item%%/*}
  gdbus call --session --dest "${service%@}" --object-path "/${item#*/}" \
    --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
}

# use_xwayland_of PID: DISPLAY and XAUTHORITY of the Xwayland that the compositor PID started:
# the first display whose lock names it or a child of it, and the key it wrote.
use_xwayland_of() {
  local lock owner
  for lock in /tmp/.X*-lock; do
    owner=$(tr -d ' ' <"$lock" 2>/dev/null) || continue
    [ "$owner" = "$1" ] || [ "$(ps -o ppid= -p "$owner" 2>/dev/null | tr -d ' ')" = "$1" ] || continue
    lock=${lock#/tmp/.X}
    DISPLAY=":${lock%-lock}"
    XAUTHORITY=$(compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" ||
      compgen -G "$XDG_RUNTIME_DIR/xauth_*") || XAUTHORITY=""
    export DISPLAY XAUTHORITY
    return 0
  done
  return 1
}

# The X11 panel is a popup, which no window manager lists: "x y width height" from X.
x11_panel() {
  local id
  id=$(xwininfo -root -tree | awk '/"Clickvane": \(/ {print $1}' | while read -r id; do
    xwininfo -id "$id" | grep -q 'IsViewable' && echo "$id"
  done | head -1)
  [ -n "$id" ] || return 1
  xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# start_clickvane PLATFORM: the application as a native client of the shell (wayland) or
# through Xwayland (xcb); its pid in $app.
start_clickvane() {
  QT_QPA_PLATFORM=$1 "$CLICKVANE" >"$WORK/clickvane-$1.log" 2>&1 &
  app=$!
}

stop_clickvane() {
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
}

# The autostart entry the application writes, and whether desktop-file-validate accepts it.
write_autostart_entry() {
  "$PROBE" autostart "$CLICKVANE" &&
    desktop-file-validate "$XDG_CONFIG_HOME/autostart/$APP_ID.desktop"
}

# start_autostart_entry DESKTOP: what a systemd session (GNOME 43, Plasma 5.27) makes of the
# user's autostart folder on DESKTOP, started as it would be; its pid in $app.
start_autostart_entry() {
  local units="$WORK/units" unit command
  rm -rf "$units"
  mkdir -p "$units"
  XDG_CURRENT_DESKTOP=$1 /usr/lib/systemd/user-generators/systemd-xdg-autostart-generator \
    "$units" "$units" "$units" || return 1
  unit="$units/xdg-desktop-autostart.target.wants/app-$APP_ID@autostart.service"
  [ -e "$unit" ] || return 1
  # "ExecStart=:/path/to/clickvane": the prefix only says how systemd expands it.
  command=$(sed -n 's/^ExecStart=[-:@+!]*//p' "$unit")
  [ -n "$command" ] || return 1
  $command >"$WORK/clickvane-autostart.log" 2>&1 &
  app=$!
}

# What the user sees of the battery warning the model raises at PERCENT.
battery_warning() {
  "$PROBE" battery "$1"
}

# action NAME: the built-in gesture action through the application's own desktop code.
action() {
  "$PROBE" action "$1"
}

# not_read_back_here ACTIONS: says why the actions that press keys or buttons on the virtual
# devices are not read back in this session. The shell runs headless and reads no input devices,
# so it could not see them even where the kernel has uinput; desktop.vm-keys reads the same
# presses back from a focused window under sway, in a virtual machine whose kernel has uinput.
not_read_back_here() {
  local kernel="this kernel has no /dev/uinput (CONFIG_INPUT_UINPUT is not set)"
  [ -e /dev/uinput ] && kernel="this kernel has /dev/uinput"
  echo "not run: $1 — they go through the virtual keyboard and pointer; the headless shell reads no input devices and $kernel; desktop.vm-keys reads them back under sway"
}

# hint_is NAME VALUE FILE: dbus-monitor's record of a Notify call gives hint NAME that value.
hint_is() {
  grep -A1 -F "string \"$1\"" "$3" | grep -qE "variant +$2"
}

# check_battery_warning PERCENT: the model's warning at PERCENT leaves for the shell's
# notification server with the urgency, icon and desktop entry it must have, as the bus carried it.
check_battery_warning() {
  local calls="$WORK/notify-calls.log"
  dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    >"$calls" 2>/dev/null &
  local monitor=$!
  sleep 0.5
  check "battery warning is posted and answered" battery_warning "$1"
  sleep 0.5
  kill "$monitor"
  wait "$monitor" 2>/dev/null
  check "warning is critical (urgency 2)" hint_is urgency 'byte 2' "$calls"
  check "warning carries the application's icon" grep -qx "   string \"$APP_ID\"" "$calls"
  check "warning names the application's desktop entry" hint_is desktop-entry "string \"$APP_ID\"" "$calls"
}
