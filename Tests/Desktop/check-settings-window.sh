# The settings window under a real window manager: "--library" opens it 780 × 560 on the focus light's page,
# whose last row is reached by scrolling the detail column, the sidebar switches pages, the focus length
# typed there reaches the timer file at once, the launch-at-login switch creates and removes a valid
# autostart entry, and the shortcut recorder takes a combination pressed with the keyboard. Another client
# holds Control-Option-S from the start: the general page says the stored shortcut is unavailable, and
# recording it is refused. A timer file that cannot be read greys out the focus light's lengths and says why
# until it is mended.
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
probe="$QUILLABODE_DESKTOP_TOOLS/hotkey-probe"
[ -x "$app" ] && [ -x "$probe" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
probe_pid=
trap '[ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null' EXIT
is_visible() {
  local before
  before=$(grep -c "^visible" "$log" || true)
  echo state >&4
  wait_for 10 more_lines_than "$log" "^visible" "$before" || return 1
  [ "$(grep "^visible" "$log" | tail -n1)" = "visible $1" ]
}
keys() { xdotool key --delay 60 "$@"; sleep 0.2; }
# The recorder's message as the settings hold it ("none" without one).
shortcut_error_is() {
  local before
  before=$(grep -c "^error " "$log" || true)
  echo error >&4
  wait_for 10 more_lines_than "$log" "^error " "$before" || return 1
  [ "$(grep "^error " "$log" | tail -n1)" = "error $1" ]
}

# Another client takes Control-Option-S before the application starts.
"$probe" 1:1:6144 >"$ARTIFACTS/probe.out" 2>"$ARTIFACTS/probe.err" &
probe_pid=$!
wait_for 10 grep -qx ready "$ARTIFACTS/probe.out" || fail "the probe did not start"
grep -qx "registered 1" "$ARTIFACTS/probe.out" || fail "the probe could not take Control-Option-S"

start_driven --library
wait_for 20 has_window || { screenshot failed-open; fail "--library opened no settings window"; }
window=$(settings_window)
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_for 10 window_active "$window" || fail "the settings window is not the active one"
sleep 0.8
screenshot focus-light-page
size=$(xdotool getwindowgeometry --shell "$window" | awk -F= '/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print w "x" h}')
[ "$size" = 780x560 ] || fail "the settings window opened $size, not 780x560"
wait_for 10 stored_is collection.settingsPane.v2 '"zozed"' || fail "the window did not open on the focus light's page"

# The sidebar has the keyboard: Home goes to General, End to the last character. (Home again does no harm.)
click_until 10 "stored_is collection.settingsPane.v2 '\"general\"'" keys Home ||
  { screenshot failed-general; fail "the sidebar did not switch to General"; }
sleep 0.4
screenshot general-page
keys Down
wait_for 10 stored_is collection.settingsPane.v2 '"wyle"' || fail "the sidebar did not switch to Wyle"
sleep 0.4
screenshot wyle-page

# Back on the focus light's page: the "Focus" field is the first row of "Cycle".
keys Down
wait_for 10 stored_is collection.settingsPane.v2 '"zozed"' || { screenshot failed-zozed; fail "the sidebar did not come back to Zozed"; }
click_at 632 152
keys ctrl+a
xdotool type --delay 60 40
keys Return
wait_for 10 focus_is 40 || { screenshot failed-focus; fail "the timer file does not hold 40 focus minutes: $(cat "$timer" 2>/dev/null)"; }
sleep 0.3
screenshot focus-forty

# The focus light's page is longer than the window: its last row, "Reduce motion", comes into view once the
# detail column is scrolled down with the wheel, and its switch then takes a click.
row_in() { ask "row $1" row && [ "${REPLY##* }" = in ]; }
ask "row Reduce motion" row || fail "no answer about the Reduce motion row"
[ "$REPLY" != "row none" ] || fail "the focus light's page has no Reduce motion row"
[ "${REPLY##* }" = out ] || fail "the whole focus light's page fits the window: $REPLY"
xdotool mousemove --window "$window" 500 300
click_until 10 'row_in "Reduce motion"' xdotool click --repeat 10 --delay 40 5 ||
  { screenshot failed-scroll; fail "scrolling did not bring Reduce motion into view: $REPLY"; }
sleep 0.3
screenshot focus-light-page-end
read -r _ x y _ <<<"$REPLY"
xdotool mousemove "$x" "$y" click 1
wait_for 10 stored_is dedazud.zozed.reducedMotion true || { screenshot failed-reduce; fail "the scrolled-to switch did not take the click"; }

# Launch at login, the switch of "Startup" (below the note about the held shortcut).
click_at 60 16
wait_for 10 stored_is collection.settingsPane.v2 '"general"' || fail "no General page"
click_at 712 453
wait_for 10 test -f "$entry" || { screenshot failed-login; fail "launch at login created no $entry"; }
cp "$entry" "$ARTIFACTS/quillabode.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the autostart entry"
grep -qx "Exec=$(readlink -f "$app")" "$entry" || fail "the entry does not start the application: $(grep Exec "$entry")"
sleep 0.3
screenshot login-on
click_at 712 453
wait_for 10 test ! -e "$entry" || fail "switching launch at login off left $entry"

# General: the stored shortcut is held elsewhere, and the note under the recorder says so.
shortcut_error_is "Shortcut unavailable. Record another." || fail "the held shortcut is not reported"
screenshot shortcut-held

# The shortcut recorder is the second row of "On desktop". The held combination is refused.
click_at 672 156
sleep 0.3
screenshot recording
keys ctrl+alt+s
wait_for 10 shortcut_error_is "Shortcut unavailable. Try another." || fail "recording a held combination was not refused"
sleep 0.3
screenshot refused
stored collection.shortcutKey | grep -qx null || fail "a refused combination was stored"
# Still recording: a free combination is taken.
keys ctrl+alt+shift+k
sleep 0.5
screenshot recorded
wait_for 10 stored_is collection.shortcutLabel '"⌃⌥⇧K"' || fail "the recorded shortcut was not stored"
shortcut_error_is none || fail "the message stayed after a combination was accepted"
stored_is collection.shortcutKey 40 && stored_is collection.shortcutModifiers 6656 ||
  fail "the recorded shortcut was stored as $(stored collection.shortcutKey) $(stored collection.shortcutModifiers)"

# The recorded combination shows and hides the characters; the old one no longer does.
is_visible yes || fail "the characters are not out"
keys ctrl+alt+shift+k
wait_for 10 is_visible no || { screenshot failed-hide; fail "the recorded shortcut did not hide the characters"; }
screenshot hidden
keys ctrl+alt+s
wait_for 10 grep -qx "pressed 1" "$ARTIFACTS/probe.out" || fail "the holder of Control-Option-S did not get its key"
is_visible no || fail "a key held by another client reached the application"
keys ctrl+alt+shift+k
wait_for 10 is_visible yes || fail "the recorded shortcut did not show the characters again"

# About shows the version; Escape closes the window.
window=$(settings_window)
xdotool windowactivate --sync "$window" 2>/dev/null || true
# The About button stands 30 above the window's bottom edge, whatever height the window opened with.
height=$(xdotool getwindowgeometry --shell "$window" | awk -F= '/^HEIGHT=/{print $2}')
click_at 60 $((height - 30))
wait_for 10 stored_is collection.settingsPane.v2 '"about"' || { screenshot failed-about; fail "no About page"; }
sleep 0.4
screenshot about
keys Escape
wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Quillabode Settings$" >/dev/null 2>&1' ||
  { screenshot failed-escape; fail "Escape did not close the settings window"; }
screenshot closed

exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
kill "$probe_pid"
wait "$probe_pid" 2>/dev/null || true
probe_pid=

# The timer file is there but cannot be read, a folder in its place: the focus light's page says why above its
# greyed lengths, and a length typed there changes nothing. Mended, the window brought back from the dock
# shows the user's own lengths, which take a change again.
parked="$WORK/parked-timer.json"
mv "$timer" "$parked"
mkdir -p "$timer/inside"
unread="Can’t read focus-timer.json: Is a directory"
# field_is TITLE "enabled|disabled TEXT": the settings row's text field, as it stands and reads.
field_is() { ask "field $1" field && [ "${REPLY#field * * }" = "$2" ]; }
# Clicks into the row's text field as the user does, then types over what it holds.
type_into() {
  ask "field $1" field && [ "$REPLY" != "field none" ] || fail "no $1 field"
  read -r _ x y _ <<<"$REPLY"
  xdotool mousemove "$x" "$y" click 1
  sleep 0.3
  keys ctrl+a
  xdotool type --delay 60 "$2"
  keys Return
}
start_driven --library
wait_for 20 has_window || { screenshot failed-unread-open; fail "--library opened no settings window"; }
window=$(settings_window)
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_for 10 window_active "$window" || fail "the settings window is not the active one"
sleep 0.8
screenshot timer-unreadable
ask "shows $unread" shows && [ "$REPLY" = "shows yes" ] || fail "the focus light's page does not say \"$unread\""
field_is Focus "disabled 25" || fail "the Focus field is not greyed out while the timer is unread: $REPLY"
type_into Focus 7
field_is Focus "disabled 25" || fail "typing reached the greyed Focus field: $REPLY"
[ -d "$timer/inside" ] || fail "the folder in the timer file's place was touched"

rm -r "$timer"
mv "$parked" "$timer"
xdotool windowminimize --sync "$window"
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_for 10 window_active "$window" || fail "the settings window did not come back"
wait_for 10 field_is Focus "enabled 40" || { screenshot failed-mended; fail "the mended timer's 40 minutes do not show: $REPLY"; }
ask "shows $unread" shows && [ "$REPLY" = "shows no" ] || fail "the page still says the timer file cannot be read"
sleep 0.4
screenshot timer-mended
short_before=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["settings"]["shortBreakMinutes"])' "$timer")
type_into Focus 35
wait_for 10 focus_is 35 || { screenshot failed-mended-focus; fail "the timer file does not hold 35 focus minutes: $(cat "$timer")"; }
[ "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["settings"]["shortBreakMinutes"])' "$timer")" = "$short_before" ] ||
  fail "the user's short rest was lost: $(cat "$timer")"
exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS after the unread timer"
echo "settings window: ok"
