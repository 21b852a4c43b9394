# The calendar assistant on a desktop whose session bus cannot start the calendar service, though its programs are
# installed: once the user allows the calendars, the calendar step says that the service is not running and how to
# start it, never "Calendar connected.", that it is not installed, nor that no calendar was found. With only the
# calendar registry started it still says so. Started as it says, "Check again" finds it, and its calendars are
# there to label, at the next start too: the calendar factory started as advised keeps running after its last
# client. Return presses the step's forward button wherever the keyboard is.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")" "$WORK"
xsetroot -solid '#2e8b57' || fail "xsetroot could not paint the desktop"

# A session bus of the application's own with no services to start at all.
cat >"$WORK/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$WORK</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
{ read -r address && read -r bus_pid; } < <(dbus-daemon --config-file="$WORK/bus.conf" --fork --print-address=1 --print-pid=1)
[ -n "${bus_pid:-}" ] || fail "no session bus of its own"
trap 'kill "$bus_pid" 2>/dev/null || true' EXIT
export DBUS_SESSION_BUS_ADDRESS="$address"
gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.ListActivatableNames | grep -q evolution &&
  fail "the bus can start the calendar service"

cat >"$settings" <<JSON
{
  "collection.onScreen": ["intern"],
  "collection.activeCharacter": "intern",
  "collection.tutorialCompleted.v1": true,
  "dedazud.intern.desktopAnchor": "{1240, 120}",
  "dedazud.intern.desktopHeight": 200
}
JSON

bubble() { ask assistant "assistant " && read -r _ SHOWN _ <<<"$REPLY"; }
bubble_shown() { bubble && [ "$SHOWN" = shown ]; }
click_button() {
  ask "assistant button $1" "assistant button " && [ "$REPLY" != "assistant button none" ] ||
    fail "no $1 in the bubble: $REPLY"
  read -r _ _ X Y <<<"$REPLY"
  xdotool mousemove "$X" "$Y" click 1
}
shows() { ask "assistant texts" "assistant texts" && grep -q -- "$1" <<<"$REPLY"; }
has_button() { ask "assistant button $1" "assistant button " && [ "$REPLY" != "assistant button none" ]; }
answer_dialog() {
  ask "assistant dialog $1" "assistant dialog " && [ "$REPLY" != "assistant dialog none" ] || return 1
  read -r _ _ X Y <<<"$REPLY"
  xdotool mousemove "$X" "$Y" click 1
}
dialog_gone() { ask "assistant dialog Yes" "assistant dialog " && [ "$REPLY" = "assistant dialog none" ]; }
answer() {
  local try
  wait_for 15 answer_dialog "$1" || return 1
  for try in 1 2 3; do
    wait_for 10 dialog_gone && return 0
    answer_dialog "$1" || true
  done
  return 1
}

start_driven
wait_for 30 bubble_shown || fail "no welcome bubble: $(tail -n 20 "$log")"
# The welcome took the keyboard as it opened: Return sets up.
sleep 0.5
xdotool key Return
wait_for 10 has_button "Connect Calendar" || fail "Return on the welcome did not set up: $REPLY"
click_button "Connect Calendar"
answer Yes || fail "no calendar question, or it stayed after Yes: $REPLY"
wait_for 60 shows "Evolution Data Server, is not running. It starts with your desktop session" ||
  fail "the calendar step does not say the calendar service is not running: $REPLY"
shows "evolution-calendar-factory --keep-running, then Check again." ||
  fail "the calendar step does not say how to start it and keep it running: $REPLY"
# The calendar factory's command as the step gives it, to start it exactly so.
read -ra factory_command <<<"$(grep -o '/usr/libexec/evolution-calendar-factory[^,]*' <<<"$REPLY")"
shows "Calendar connected." && fail "the calendar step says it is connected: $REPLY"
shows "is not installed" && fail "the calendar step says an installed service is missing: $REPLY"
sleep 0.3
screenshot not-running
# Return after the question went: the step is still on calendar access.
xdotool key Return
wait_for 15 shows "Calendar access is still needed" || fail "the step let the user on without calendars: $REPLY"
shows "No writable calendars found" && fail "it looks for calendars that cannot be there: $REPLY"
# The user does what the step says, on this session's bus: the registry first. It lists the calendars but opens
# none, so the service is still not running.
/usr/libexec/evolution-source-registry >"$ARTIFACTS/registry.log" 2>&1 &
registry=$!
trap 'kill "$registry" "$bus_pid" 2>/dev/null || true' EXIT
on_bus() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | grep -q "$1"
}
wait_for 60 on_bus "evolution.dataserver.Sources" || fail "the calendar registry did not start by hand"
click_button "Check again"
looked_again() { shows "Calendar connected." || grep -q "The calendar factory is not on the session bus" "$log"; }
wait_for 60 looked_again || fail "Check again did not look for the service again: $REPLY"
shows "Calendar connected." && fail "with only the registry started, the calendar step says it is connected: $REPLY"
shows "Evolution Data Server, is not running" ||
  fail "with only the registry started, the calendar step does not say the service is not running: $REPLY"
# Then the calendar factory, as advised.
[ "${factory_command[0]:-}" = /usr/libexec/evolution-calendar-factory ] || fail "no factory command in the advice"
"${factory_command[@]}" >"$ARTIFACTS/calendar-factory.log" 2>&1 &
factory=$!
trap 'kill "$registry" "$factory" "$bus_pid" 2>/dev/null || true' EXIT
wait_for 60 on_bus "evolution.dataserver.Calendar" || fail "the calendar factory did not start by hand"
click_button "Check again"
wait_for 60 shows "Calendar connected." || fail "Check again did not find the service started as advised: $REPLY"
shows "Calendar access is still needed" && fail "the old error line stayed: $REPLY"
sleep 0.3
screenshot connected
click_button Continue
wait_for 60 shows "Which calendars are work and personal" || fail "no labels step: $REPLY"
wait_for 60 ask "assistant label-field Personal" "assistant label-field [0-9]" ||
  fail "the local calendar cannot be labelled: $REPLY"
exec 4>&-
stop_app TERM
# A calendar factory started without being told to keep running ends some ten seconds after its last client left;
# the one started as advised is still there, and the next start finds the calendars.
sleep 15
kill -0 "$factory" 2>/dev/null || fail "the calendar factory started as advised ended after the application left"
start_driven
art() { ask "art intern" "art " && read -r _ _ AX AY AW AH <<<"$REPLY" && [ "$AW" -gt 0 ]; }
wait_for 30 art || fail "the calendar assistant did not come out again: $(tail -n 20 "$log")"
xdotool mousemove $((AX + AW / 2)) $((AY + AH / 2))
sleep 0.4 # the pointer check runs every 0.15 s
xdotool click 1
wait_for 15 has_button Setup || fail "no Setup in the bubble at the next start: $REPLY"
click_button Setup
wait_for 60 ask "assistant label-field Personal" "assistant label-field [0-9]" ||
  fail "at the next start the local calendar cannot be labelled: $(ask "assistant texts" "assistant texts"; echo "$REPLY")"
sleep 0.3
screenshot next-start
exec 4>&-
stop_app TERM
echo "calendar assistant without the calendar service: ok"
