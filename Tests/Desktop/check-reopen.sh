# One running copy: a second launch asks the first to reopen and exits at once; the first opens its
# settings window. A click on the tray icon reopens too. A launch without a runtime folder (ssh, cron) finds
# the same copy, and a launch that cannot take the home's lock does not run at all.
source "$(dirname "$0")/lib.sh"

settings_shown() { xdotool search --onlyvisible --name '^Quillabode Settings$' >/dev/null 2>&1; }

start_app
wait_for 15 instance_listens || fail "the first copy does not listen"
settings_shown && fail "the settings window is open before any reopen"

started=$(date +%s%N)
status=0
timeout 20 "$QUILLABODE" --mute-interface-for-testing >>"$ARTIFACTS/second.log" 2>&1 || status=$?
elapsed=$((($(date +%s%N) - started) / 1000000))
echo "second launch: status $status after $elapsed ms"
[ "$status" = 0 ] || fail "the second launch ended with status $status"
# Bounded only to catch a second copy that stays: a sanitized start on a loaded machine takes seconds.
[ "$elapsed" -lt 15000 ] || fail "the second launch took $elapsed ms"
kill -0 "$APP_PID" 2>/dev/null || fail "the first copy ended"

wait_for 10 settings_shown || { screenshot failed; fail "the first copy did not open its settings window"; }
sleep 0.3
screenshot reopened

# Escape closes the window; a click on the tray icon opens it again.
xdotool search --onlyvisible --name '^Quillabode Settings$' windowactivate --sync key Escape
wait_for 10 bash -c '! xdotool search --onlyvisible --name "^Quillabode Settings\$" >/dev/null 2>&1' ||
  fail "Escape did not close the settings window"
tray_icon || fail "no tray icon"
xdotool mousemove "$TRAY_X" "$TRAY_Y" click 1
wait_for 10 settings_shown || { screenshot failed-click; fail "a click on the tray icon did not reopen"; }

# As from ssh or cron: no runtime folder. The launch still finds the running copy, hands over and leaves at
# once, where a second copy would run until the time-out ends it.
started=$(date +%s%N)
status=0
env -u XDG_RUNTIME_DIR timeout 20 "$QUILLABODE" --mute-interface-for-testing >>"$ARTIFACTS/third.log" 2>&1 || status=$?
elapsed=$((($(date +%s%N) - started) / 1000000))
echo "launch without a runtime folder: status $status after $elapsed ms"
[ "$status" = 0 ] || fail "the launch without a runtime folder ended with status $status"
[ "$elapsed" -lt 15000 ] || fail "the launch without a runtime folder ran for $elapsed ms"
kill -0 "$APP_PID" 2>/dev/null || fail "the first copy ended"

stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"

# A lock that cannot be opened (a folder in its place) is no licence to run beside another copy: the launch
# says why and ends.
lock="$XDG_CONFIG_HOME/Quillabode/instance.lock"
rm -f "$lock"
mkdir -p "$lock"
status=0
timeout 60 "$QUILLABODE" --mute-interface-for-testing >"$ARTIFACTS/unlocked.log" 2>&1 || status=$?
[ "$status" = 1 ] || fail "a launch without its lock ended with status $status"
grep -q "cannot tell whether another copy already runs" "$ARTIFACTS/unlocked.log" ||
  fail "a launch without its lock did not say why it ends"
rmdir "$lock"
echo "reopen: ok"
