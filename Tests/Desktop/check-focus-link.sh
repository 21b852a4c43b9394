# Do Not Disturb while focusing, on GNOME's notification settings (the keyfile backend, so no session
# settings daemon is needed): with the default commands added, starting a focus phase hides the
# banners and pausing shows them again; SIGTERM while focusing shows them again too, and leaves the
# timer file paused with the time it had left.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
command -v gsettings >/dev/null || fail "gsettings is missing (libglib2.0-bin)"
export GSETTINGS_BACKEND=keyfile
log="$ARTIFACTS/app.log"
timer="$XDG_DATA_HOME/Velvetmarbles/dedazud/zozed/focus-timer.json"
commands="$XDG_CONFIG_HOME/Quillabode/focus-shortcuts"

banners() { gsettings get org.gnome.desktop.notifications show-banners; }
banners_are() { [ "$(banners)" = "$1" ]; }


# press EXPECTED-TIMER EXPECTED-BANNERS NAME: the light's primary command, then the banners follow.
press() {
  ask primary timer || fail "no answer to 'primary'"
  [ "$REPLY" = "timer $1" ] || fail "$3: the timer is $REPLY, not $1"
  wait_for 10 banners_are "$2" || fail "$3 left the banners at $(banners)"
  echo "$3: show-banners $(banners)"
}

banners_are true || fail "banners are not shown to begin with: $(banners)"

# The switch of the focus light's settings, as the user leaves it.
mkdir -p "$XDG_CONFIG_HOME/Quillabode"
echo '{"zozed.focusMode.enabled": true, "collection.tutorialCompleted.v1": true}' \
  >"$XDG_CONFIG_HOME/Quillabode/defaults.json"

mkfifo "$WORK/commands"
"$app" --mute-interface-for-testing <"$WORK/commands" >>"$log" 2>&1 &
APP_PID=$!
exec 4>"$WORK/commands"
# Launched once the light is on the desktop.
light_shown() { [ -n "$(xdotool search --name '^Zozed companion$' 2>/dev/null | head -n1)" ]; }
wait_for 60 light_shown || fail "the focus light did not appear"

# The settings' "Add Shortcuts": our defaults, private to the user.
ask add-shortcuts shortcuts || fail "no answer to 'add-shortcuts'"
[ "$REPLY" = "shortcuts added" ] || fail "adding the commands: $REPLY"
for name in "Quillabode Focus On" "Quillabode Focus Off"; do
  [ -x "$commands/$name" ] || fail "$name was not installed"
done
[ "$(stat -c %a "$commands")" = 700 ] || fail "the commands' folder is open to others: $(stat -c %a "$commands")"

started=$SECONDS
press "focus running" false "focusing"
screenshot focusing
press "focus paused" true "paused"
press "focus running" false "focusing again"
sleep 1

exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS after SIGTERM"
ran=$((SECONDS - started + 1))
banners_are true || fail "quitting left the banners at $(banners)"
echo "after SIGTERM: show-banners $(banners)"
grep -q '"zozed.focusMode.owned" *: *false' "$XDG_CONFIG_HOME/Quillabode/defaults.json" ||
  fail "the link still owns Do Not Disturb after quitting"

cp "$timer" "$ARTIFACTS/focus-timer.json"
grep -q '"status" *: *"paused"' "$timer" || fail "the timer file is not paused: $(cat "$timer")"
grep -q '"phase" *: *"focus"' "$timer" || fail "the timer file left the focus phase: $(cat "$timer")"
grep -q '"deadline"' "$timer" && fail "a paused timer kept its deadline"
left=$(sed -n 's/.*"remainingSeconds" *: *\([0-9]*\).*/\1/p' "$timer")
# 25 minutes, less the seconds it ran (however long a busy machine took over them).
[ -n "$left" ] && [ "$left" -ge $((1500 - ran)) ] && [ "$left" -lt 1500 ] ||
  fail "the timer file kept $left seconds after running at most $ran"
echo "timer file: paused with $left seconds left"
echo "focus link: ok"
