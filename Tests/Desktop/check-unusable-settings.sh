# A settings file the application cannot use (a folder in its place, a link that loops, a file it may not read)
# leaves it running on the defaults: it says so once, quits cleanly on TERM, and leaves the file as it was.
# The intern's own settings file that he may not read is said on his page of the settings window, whose switches
# take no change meanwhile; readable again, the window brought forward says that the next start reads it and still
# takes no change, since the run holds his defaults; the next start shows and takes his own settings.
source "$(dirname "$0")/lib.sh"

settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"

# What the file is, for the before-and-after compare: type, mode, and the bytes where there are any.
describe() {
  stat -c '%F %a %s' "$settings"
  if [ -f "$settings" ] && [ ! -L "$settings" ]; then sha256sum <"$settings"; fi
  if [ -d "$settings" ]; then ls -A "$settings"; fi
  if [ -L "$settings" ]; then readlink "$settings"; fi
}

tray_icon_shown() { xwininfo -root -tree | awk '/trayer/ {inside=1} inside && tolower($0) ~ /quillabode/ {found=1} END {exit !found}'; }

# Root reads any file; as root the unreadable case runs without the capabilities that override permissions.
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --bounding-set -dac_override,-dac_read_search --inh-caps -dac_override,-dac_read_search)
fi

for case in folder loop unreadable; do
  rm -rf "$settings"
  mkdir -p "$(dirname "$settings")"
  wrapper=()
  case "$case" in
    folder) mkdir -p "$settings/inside" ;;
    loop) ln -s defaults.json "$settings" ;;
    unreadable)
      echo '{"collection.tutorialCompleted.v1": true}' >"$settings"
      chmod 000 "$settings"
      wrapper=("${as_user[@]}")
      ;;
  esac
  before=$(describe)
  log="$ARTIFACTS/$case.log"
  "${wrapper[@]}" "$QUILLABODE" --mute-interface-for-testing >"$log" 2>&1 &
  APP_PID=$!
  wait_for 60 quit_signals_held || fail "$case: the application never took the quit signals"
  wait_for 60 grep -q "could not read its settings" "$log" || fail "$case: nothing says the settings were not read"
  wait_for 60 tray_icon_shown || { screenshot "$case-failed"; fail "$case: the application did not finish launching"; }
  screenshot "$case"
  stop_app TERM
  [ "$APP_STATUS" = 0 ] || { cat "$log" >&2; fail "$case: exit status $APP_STATUS at quit"; }
  grep -q "terminate called" "$log" && fail "$case: the quit threw"
  [ "$(grep -c "could not read its settings" "$log")" = 1 ] || fail "$case: not said exactly once"
  after=$(describe)
  [ "$before" = "$after" ] || fail "$case: the settings file changed: '$before' became '$after'"
  [ -z "$(find "$(dirname "$settings")" -maxdepth 1 -name '.defaults.json.*' -print -quit)" ] ||
    fail "$case: a temporary file was left"
  echo "$case: ok"
done

# The intern's settings file, which he may not read: the settings window opens, and its sidebar goes down to his page.
app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/intern.log"
suite="$XDG_CONFIG_HOME/Quillabode/com.orlekzevrin.velvetmarbles.intern.json"
rm -rf "$settings"
echo '{"collection.tutorialCompleted.v1": true}' >"$settings"
printf '{"calendar": "personal", "effort": "high", "migrated": true, "model": "opus", "muted": true}\n' >"$suite"
chmod 000 "$suite"
before=$(stat -c '%a' "$suite"; sha256sum <"$suite")
settings_window() { xdotool search --onlyvisible --name '^Quillabode Settings$' 2>/dev/null | head -n1; }
has_window() { [ -n "$(settings_window)" ]; }
pane() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("collection.settingsPane.v2"))' "$settings" 2>/dev/null; }
pane_is_not() { [ "$(pane)" != "$1" ]; }
shows() { ask "shows $1" "shows " && [ "$REPLY" = "shows yes" ]; }
shows_not() { ask "shows $1" "shows " && [ "$REPLY" = "shows no" ]; }
# Starts the app as the user with its settings window, and goes down the sidebar to the intern's page.
open_intern_page() {
  rm -f "$WORK/commands"
  mkfifo "$WORK/commands"
  "${as_user[@]}" "$app" --mute-interface-for-testing --library <"$WORK/commands" >>"$log" 2>&1 &
  APP_PID=$!
  exec 4>"$WORK/commands"
  wait_for 60 has_window || { screenshot intern-failed-open; fail "--library opened no settings window: $(cat "$log")"; }
  window=$(settings_window)
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  # It opens on the focus light's page; until it has saved that, the file still names the page the last run left.
  wait_for 10 eval '[ "$(pane)" = zozed ]' || fail "the window did not open on the focus light's page"
  local step current
  for step in $(seq 30); do
    [ "$(pane)" != intern-orlek ] || break
    current=$(pane)
    xdotool key Down
    wait_for 5 pane_is_not "$current" || fail "the sidebar ended before the intern's page, at $current"
  done
  [ "$(pane)" = intern-orlek ] || fail "the sidebar did not come to the intern's page"
}
# Clicks his Voice switch where it stands.
click_voice() {
  local vx vy vin
  ask "row Voice" "row " || fail "no answer about his Voice row"
  read -r _ vx vy vin <<<"$REPLY"
  [ "$vin" = in ] || fail "his Voice switch is out of sight: $REPLY"
  xdotool mousemove "$vx" "$vy" click 1
}
bytes() { sha256sum <"$suite"; }

open_intern_page
grep -q "could not read the intern's settings .*com.orlekzevrin.velvetmarbles.intern.json: Permission denied" "$log" ||
  fail "the terminal does not say the intern's settings were not read: $(cat "$log")"
line="Can’t read com.orlekzevrin.velvetmarbles.intern.json: Permission denied"
wait_for 10 shows "$line" || { screenshot intern-failed-note; fail "his page does not say '$line'"; }
screenshot intern-unreadable
# His Voice switch takes no change, and the file stays as it was.
click_voice
shows "$line" || fail "the click on his Voice switch took the note away"
[ "$(stat -c '%a' "$suite"; bytes)" = "$before" ] || fail "the unreadable intern settings file changed"

# Readable again; another window comes forward, then the settings window: his page reads the file again, and says
# that the next start uses it. The run holds his defaults, so his switches still take no change.
chmod 600 "$suite"
kept=$(bytes)
xterm -title "intern check terminal" >"$ARTIFACTS/xterm.log" 2>&1 &
terminal_pid=$!
trap 'kill "$terminal_pid" 2>/dev/null || true' EXIT
terminal() { xdotool search --onlyvisible --name '^intern check terminal$' 2>/dev/null | head -n1; }
wait_for 20 eval '[ -n "$(terminal)" ]' || fail "xterm did not appear"
xdotool windowactivate --sync "$(terminal)" 2>/dev/null || true
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_for 10 shows_not "$line" || { screenshot intern-failed-mended; fail "his page still says '$line'"; }
next_start="His settings file could not be read when Quillabode started; quit and start it again to use and change his settings."
wait_for 10 shows "$next_start" || { screenshot intern-failed-next-start; fail "his page does not say '$next_start'"; }
sleep 0.5
screenshot intern-readable-next-start
click_voice
shows "$next_start" || fail "the click on his Voice switch took the note away"
exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || { cat "$log" >&2; fail "intern: exit status $APP_STATUS at quit"; }
[ "$(bytes)" = "$kept" ] || fail "the intern's settings file was written over in the run that could not read it: $(cat "$suite")"

# The next start reads it: his Voice switch is his own, and on, the file keeps the user's settings and takes the voice.
open_intern_page
wait_for 10 shows_not "$next_start" || { screenshot intern-failed-restart; fail "his page still says '$next_start'"; }
sleep 0.5
screenshot intern-readable
voice_on() { [ "$(jq -r .muted "$suite" 2>/dev/null)" = false ]; }
click_voice
wait_for 10 voice_on || fail "the click on his Voice switch did not reach his file: $(cat "$suite")"
[ "$(jq -c '{calendar, effort, model}' "$suite")" = '{"calendar":"personal","effort":"high","model":"opus"}' ] ||
  fail "his own settings were written over: $(cat "$suite")"
exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || { cat "$log" >&2; fail "intern: exit status $APP_STATUS at quit"; }
echo "intern settings: ok"
echo "unusable settings: ok"
