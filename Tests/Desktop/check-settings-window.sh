# The settings window under a real window manager: "--library" opens it on the focus light's page,
# the sidebar switches pages, the focus length typed there reaches the timer file at once, the
# shortcut recorder takes a combination pressed with the keyboard, and the launch-at-login switch
# creates and removes a valid autostart entry.
source "$(dirname "$0")/lib.sh"

defaults="$XDG_CONFIG_HOME/Quillabode/defaults.json"
timer="$XDG_DATA_HOME/Velvetmarbles/dedazud/zozed/focus-timer.json"
entry="$XDG_CONFIG_HOME/autostart/quillabode.desktop"

settings_window() { xdotool search --onlyvisible --name '^Quillabode Settings$' 2>/dev/null | head -n1; }
has_window() { [ -n "$(settings_window)" ]; }
# The stored value under a key of the defaults, as JSON.
stored() { python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])).get(sys.argv[2]), ensure_ascii=False))' "$defaults" "$1" 2>/dev/null; }
stored_is() { [ "$(stored "$1")" = "$2" ]; }
focus_minutes() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["settings"]["focusMinutes"])' "$timer" 2>/dev/null; }
focus_is() { [ "$(focus_minutes)" = "$1" ]; }
# Clicks at a point of the window's content (its own coordinates, as laid out at 780 wide).
click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
# The application with a command line on file descriptor 4, which answers "state" with whether the
# characters are out.
app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "no driven-quillabode in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
start_driven() {
  mkfifo "$WORK/commands"
  "$app" --mute-interface-for-testing "$@" <"$WORK/commands" >>"$log" 2>&1 &
  APP_PID=$!
  exec 4>"$WORK/commands"
}
is_visible() {
  local before
  before=$(grep -c "^visible" "$log" || true)
  echo state >&4
  wait_for 5 more_lines_than "$log" "^visible" "$before" || return 1
  [ "$(grep "^visible" "$log" | tail -n1)" = "visible $1" ]
}
keys() { xdotool key --delay 60 "$@"; sleep 0.2; }

start_driven --library
wait_for 20 has_window || { screenshot failed-open; fail "--library opened no settings window"; }
window=$(settings_window)
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 0.8
screenshot focus-light-page
wait_for 5 stored_is collection.settingsPane.v2 '"zozed"' || fail "the window did not open on the focus light's page"

# The sidebar has the keyboard: Home goes to General, End to the last character.
keys Home
wait_for 5 stored_is collection.settingsPane.v2 '"general"' || { screenshot failed-general; fail "the sidebar did not switch to General"; }
sleep 0.4
screenshot general-page
keys Down
wait_for 5 stored_is collection.settingsPane.v2 '"wyle"' || fail "the sidebar did not switch to Wyle"
sleep 0.4
screenshot wyle-page

# Back on the focus light's page: the "Focus" field is the first row of "Cycle".
keys Down
wait_for 5 stored_is collection.settingsPane.v2 '"zozed"' || { screenshot failed-zozed; fail "the sidebar did not come back to Zozed"; }
click_at 632 152
keys ctrl+a
xdotool type --delay 60 40
keys Return
wait_for 5 focus_is 40 || { screenshot failed-focus; fail "the timer file does not hold 40 focus minutes: $(cat "$timer" 2>/dev/null)"; }
sleep 0.3
screenshot focus-forty

# Launch at login, the switch of "Startup".
click_at 60 16
wait_for 5 stored_is collection.settingsPane.v2 '"general"' || fail "no General page"
click_at 723 432
wait_for 5 test -f "$entry" || { screenshot failed-login; fail "launch at login created no $entry"; }
cp "$entry" "$ARTIFACTS/quillabode.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the autostart entry"
grep -qx "Exec=$(readlink -f "$app")" "$entry" || fail "the entry does not start the application: $(grep Exec "$entry")"
sleep 0.3
screenshot login-on
click_at 723 432
wait_for 5 test ! -e "$entry" || fail "switching launch at login off left $entry"

# General: the shortcut recorder is the second row of "On desktop".
click_at 672 156
sleep 0.3
screenshot recording
keys ctrl+alt+shift+k
sleep 0.5
screenshot recorded
wait_for 5 stored_is collection.shortcutLabel '"⌃⌥⇧K"' || fail "the recorded shortcut was not stored"
stored_is collection.shortcutKey 40 && stored_is collection.shortcutModifiers 6656 ||
  fail "the recorded shortcut was stored as $(stored collection.shortcutKey) $(stored collection.shortcutModifiers)"

# The recorded combination shows and hides the characters; the old one no longer does.
is_visible yes || fail "the characters are not out"
keys ctrl+alt+shift+k
wait_for 5 is_visible no || { screenshot failed-hide; fail "the recorded shortcut did not hide the characters"; }
screenshot hidden
keys ctrl+alt+s
sleep 0.5
is_visible no || fail "the old shortcut still works"
keys ctrl+alt+shift+k
wait_for 5 is_visible yes || fail "the recorded shortcut did not show the characters again"

exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "settings window: ok"
