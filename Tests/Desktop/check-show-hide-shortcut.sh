# The show/hide shortcut of the running application: Control-Option-S hides the characters and shows
# them again from anywhere. While another X client holds a combination, recording it is refused (the
# settings window's recorder says so) and the shortcut in force keeps working; a stored shortcut that
# is held elsewhere at launch is reported in the settings, and recording a free one brings it back.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
probe="$QUILLABODE_DESKTOP_TOOLS/hotkey-probe"
[ -x "$app" ] && [ -x "$probe" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
probe_pid=
trap '[ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null' EXIT

# The driven app, once the characters came out.
start_shown() {
  start_driven
  wait_for 15 is_visible yes || fail "the characters did not come out"
}

stop_driven() {
  exec 4>&-
  stop_app TERM
  [ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
}

is_visible() { ask state visible && [ "$REPLY" = "visible $1" ]; }
error_is() { ask error error && [ "$REPLY" = "error $1" ]; }

settings_window() { xdotool search --onlyvisible --name '^Quillabode Settings$' 2>/dev/null | head -n1; }
has_settings() { [ -n "$(settings_window)" ]; }
# Clicks at a point of the settings window's content (its own coordinates, as laid out at 780 wide).
click_in_settings() { xdotool mousemove --window "$settings" "$1" "$2" click 1; sleep 0.3; }

# press KEYS yes|no NAME: presses the keys and waits for the characters to be shown or hidden.
press() {
  xdotool key "$1"
  wait_for 10 is_visible "$2" || { screenshot "failed-$3"; fail "$1 did not leave the characters visible: $2 ($3)"; }
  sleep 0.3
  screenshot "$3"
}

record() {
  ask "shortcut $1 6144 $2" shortcut || fail "no answer to recording $2"
  [ "$REPLY" = "shortcut $3" ] || fail "recording $2: $REPLY, expected $3"
}

# start_probe ID:KEY:MODIFIERS: another client that holds the combination.
start_probe() {
  # Emptied here, not by the background job's redirection, which may come after the wait below has
  # already read the last probe's "ready".
  : >"$ARTIFACTS/probe.out"
  "$probe" "$1" >>"$ARTIFACTS/probe.out" 2>"$ARTIFACTS/probe.err" &
  probe_pid=$!
  wait_for 10 grep -qx ready "$ARTIFACTS/probe.out" || fail "the probe did not start"
  grep -qx "registered ${1%%:*}" "$ARTIFACTS/probe.out" || fail "the probe could not take $1"
}

stop_probe() {
  kill "$probe_pid"
  wait "$probe_pid" 2>/dev/null || true
  probe_pid=
}

# 1. The standard shortcut hides and shows the characters.
start_shown
sleep 0.5
screenshot shown
press ctrl+alt+s no hidden
press ctrl+alt+s yes shown-again

# 2. Control-Option-D recorded; another client then takes Control-Option-S, and recording that is refused
#    while Control-Option-D keeps working.
record 2 "⌃⌥D" accepted
start_probe 1:1:6144
record 1 "⌃⌥S" refused
#    The same through the settings window's recorder, opened by a second launch: it says so and keeps
#    recording until Escape; nothing is stored.
"$app" --mute-interface-for-testing </dev/null >>"$ARTIFACTS/second-launch.log" 2>&1 ||
  fail "the second launch failed"
wait_for 20 has_settings || { screenshot failed-open; fail "the second launch opened no settings window"; }
settings=$(settings_window)
xdotool windowactivate --sync "$settings" 2>/dev/null || true
wait_for 10 window_active "$settings" || fail "the settings window is not the active one"
sleep 0.5
click_in_settings 60 16      # General, in the sidebar
click_in_settings 672 156    # the recorder, second row of "On desktop"
xdotool key ctrl+alt+s
wait_for 10 error_is "Shortcut unavailable. Try another." || { screenshot failed-refusal; fail "the recorder did not report the refusal: $REPLY"; }
sleep 0.3
screenshot refused-in-settings
xdotool key Escape
sleep 0.3
ask "shortcut-label" label || fail "no answer about the label"
[ "$REPLY" = "label ⌃⌥D" ] || fail "the refused recording changed the shortcut: $REPLY"
press ctrl+alt+d no hidden-by-the-old-shortcut
press ctrl+alt+d yes shown-by-the-old-shortcut
xdotool key ctrl+alt+s
wait_for 10 grep -qx "pressed 1" "$ARTIFACTS/probe.out" || fail "the holder of Control-Option-S did not get its key"
is_visible yes || fail "a key held by another client reached the application"
stop_driven
stop_probe

# 3. Launched while the stored Control-Option-D is held elsewhere: the settings say so, and recording a
#    free combination brings the shortcut back.
start_probe 2:2:6144
start_shown
wait_for 10 error_is "Shortcut unavailable. Record another." || fail "launch refusal not reported: $REPLY"
xdotool key ctrl+alt+d
wait_for 10 grep -qx "pressed 2" "$ARTIFACTS/probe.out" || fail "the holder of Control-Option-D did not get its key"
is_visible yes || fail "a key held by another client reached the application"
record 1 "⌃⌥S" accepted
press ctrl+alt+s no hidden-after-recording
stop_driven
stop_probe
echo "show/hide shortcut: ok"
