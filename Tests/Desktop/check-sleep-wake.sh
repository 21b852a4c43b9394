# Sleep and wake through logind's PrepareForSleep on a private system bus: the application holds a sleep
# delay while awake; before it lets go of it, the focus light's timer is paused and saved and the
# preferences are on disk. Waking takes a new delay and leaves the timer paused.
source "$(dirname "$0")/lib.sh"

logind="$QUILLABODE_DESKTOP_TOOLS/fake-logind"
[ -x "$logind" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
timer="$XDG_DATA_HOME/Velvetmarbles/dedazud/zozed/focus-timer.json"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
out="$ARTIFACTS/logind.out"
bus_pid=
logind_pid=
trap '[ -n "$logind_pid" ] && kill "$logind_pid" 2>/dev/null; [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null' EXIT

# A system bus of our own, and logind on it.
dbus-daemon --session --nofork --print-address=5 5>"$WORK/system-bus" &
bus_pid=$!
wait_for 15 test -s "$WORK/system-bus" || fail "the private system bus did not start"
export DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$WORK/system-bus")"
mkfifo "$WORK/logind-commands"
"$logind" "$timer" "$settings" <"$WORK/logind-commands" >"$out" 2>"$ARTIFACTS/logind.err" &
logind_pid=$!
exec 6>"$WORK/logind-commands"
wait_for 15 grep -qx ready "$out" || fail "the fake logind did not start"

start_app
wait_for 15 grep -qx "inhibited 1" "$out" || fail "the application took no sleep delay"
wait_for 10 test -s "$timer" || fail "no timer file"
sleep 1
screenshot awake

# Going to sleep: everything is saved by the time the delay is released.
rm -f "$timer"
echo sleep >&6
wait_for 10 grep -q "^released" "$out" || fail "the sleep delay was never released"
released="$(grep "^released" "$out" | tail -n1)"
echo "$released" >"$ARTIFACTS/at-release.txt"
case "$released" in
  *missing:*focus-timer.json*) fail "the timer was not saved before the delay was released" ;;
esac
echo "$released" | grep -q '"status": *"\(paused\|idle\)"' || fail "the timer was running at release: $released"
echo "$released" | grep -q 'dedazud.zozed.frame' || fail "the preferences were not on disk at release: $released"

# Waking: a new delay for the next sleep.
echo wake >&6
wait_for 10 grep -qx "inhibited 2" "$out" || fail "no new sleep delay after waking"
sleep 0.5
screenshot woken
kill -0 "$APP_PID" || fail "the application did not survive sleep and wake"
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
exec 6>&-
echo "sleep and wake: ok"
