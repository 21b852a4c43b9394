# The settings file through the real windows, as a user who may be refused it. Unreadable at start, then readable
# again while the program runs: the settings window says the file is read at the next start, its controls stay
# greyed (the focus length's arrow and Vida's Sound switch take no click) while what writes no setting stays usable
# (Launch at login, Verivu's export, About's feedback and update check, and the intern's page, whose Voice switch
# changes his own file), and quitting from the tray menu leaves the user's file byte for byte as it was. Later,
# with the settings folder not writable, a change made in the settings window is said not to be saved, and saved
# once the folder takes it again; a change on the intern's page that cannot be saved is said there at once.
# Meanwhile the clock tower's panel says so too, in two lines on a line the panel gains for them, which the last
# clock row lit under the pointer leaves uncovered; saved, the panel is as tall as before.
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=15

settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT

settings_window() { xdotool search --onlyvisible --name '^Quillabode Settings$' 2>/dev/null | head -n1; }
has_window() { [ -n "$(settings_window)" ]; }
is_visible() { ask state visible && [ "$REPLY" = "visible $1" ]; }
shows() { ask "shows $1" shows && [ "$REPLY" = "shows yes" ]; }
hides() { ask "shows $1" shows && [ "$REPLY" = "shows no" ]; }
arrow_found() { ask "arrow $1" arrow && [ "$REPLY" != "arrow none" ]; }
row_found() { ask "row $1" row && [ "$REPLY" != "row none" ]; }
row_in() { ask "row $1" row && [ "${REPLY##* }" = in ]; }
# The row's control where it has come to rest: a page fades and rises in, and may grow rows as it settles.
row_settled() {
  local first
  row_found "$1" || return 1
  first=$REPLY
  sleep 0.5
  row_found "$1" && [ "$REPLY" = "$first" ]
}
keys() { xdotool key --delay 60 "$@"; sleep 0.2; }
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
clock_window() { xdotool search --onlyvisible --name '^Ziruru Vira · World clocks$' 2>/dev/null | head -n1; }
clock_shown() { [ -n "$(clock_window)" ]; }
click_tower() {
  ask "art clock" "art clock" || return 1
  read -r _ _ x y w h <<<"$REPLY"
  xdotool mousemove $((x + w / 2)) $((y + h * 3 / 4))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
}
# clock_panel PATTERN: the open clock panel's answer matches (REPLY holds it).
clock_panel() { ask clock-panel "clock-panel " && [[ "$REPLY" == $1 ]]; }
# An open menu shows the item (REPLY holds its answer).
item_shown() { ask "item $1" item && [ "$REPLY" != "item none" ]; }

# The tray icon's middle: the application's window inside trayer's strip along the top of the screen (the first
# run's tutorial, shown while the settings cannot be read, is another window of the application).
tray_icon() {
  local found
  found=$(xwininfo -root -tree | awk '/trayer/ {inside=1}
    inside && tolower($0) ~ /quillabode/ {
      split($(NF-1), size, /[x+]/); split($NF, at, /\+/)
      if (at[3] + 0 < 30) { print at[2] + int(size[1] / 2), at[3] + int(size[2] / 2); exit }
    }')
  [ -n "$found" ] || return 1
  read -r TRAY_X TRAY_Y <<<"$found"
}
# tray_item TITLE: opens the tray menu and clicks its item.
tray_item() {
  local tries
  for tries in 1 2 3; do
    xdotool mousemove "$TRAY_X" "$TRAY_Y"
    sleep 0.2
    xdotool click 3
    wait_for 5 item_shown "$1" && break
    xdotool key Escape
  done
  [ "$REPLY" != "item none" ] || { screenshot "no-tray-item"; fail "the tray menu shows no $1"; }
  read -r _ x y <<<"$REPLY"
  xdotool mousemove "$x" "$y"
  sleep 0.2
  xdotool click 1
}
# Brings the settings window back as a user does, from minimised.
bring_back() {
  local window
  window=$(settings_window)
  xdotool windowminimize --sync "$window"
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  wait_for 10 window_active "$window" || fail "the settings window did not come back"
}
start_as_user() {
  rm -f "$WORK/commands"
  mkfifo "$WORK/commands"
  "${as_user[@]}" "$app" --mute-interface-for-testing <"$WORK/commands" >>"$log" 2>&1 &
  APP_PID=$!
  exec 4>"$WORK/commands"
  wait_for 60 is_visible yes || fail "the characters did not come out: $(tail -n 20 "$log")"
  wait_for 15 tray_icon || { screenshot failed-tray; fail "no icon in the tray"; }
}
quit_from_menu() {
  tray_item "Quit Quillabode"
  APP_STATUS=0
  wait "$APP_PID" || APP_STATUS=$?
  exec 4>&-
  [ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS at quit"
}

# Root reads and writes any file, so the application runs as an unprivileged user.
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chmod 0711 "$WORK"
  reachable_for_user
fi

# The user's own settings: three characters out, where they stood, Zozed quiet, Vida's own preferences.
vida=$(printf '%s' '{"minutes":5,"voice":false,"volume":0.8,"muted":false}' | base64 -w0)
cat >"$settings" <<JSON
{
  "collection.activeCharacter": "vida",
  "collection.desktopAnchor": "{700, 180}",
  "collection.onScreen": ["zozed", "vida", "clock"],
  "collection.tutorialCompleted.v1": true,
  "dedazud.clock.desktopAnchor": "{1000, 180}",
  "dedazud.clock.desktopHeight": 180,
  "dedazud.vida.desktopAnchor": "{700, 180}",
  "dedazud.vida.desktopHeight": 260,
  "dedazud.vida.preferences": {"\$data": "$vida"},
  "dedazud.zozed.desktopAnchor": "{400, 180}",
  "dedazud.zozed.desktopHeight": 220,
  "dedazud.zozed.sounds": false
}
JSON
if [ "$(id -u)" = 0 ]; then
  chown -R "$("${as_user[@]}" id -u):$("${as_user[@]}" id -g)" "$HOME" "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
  eval "$("${as_user[@]}" dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
fi
cp "$settings" "$WORK/original.json"
chmod 000 "$settings"
"${as_user[@]}" test -r "$settings" && fail "user $("${as_user[@]}" id -u) can still read the settings"

start_as_user
wait_for 10 grep -q "could not read its settings" "$log" || fail "nothing says the settings were not read"
tray_item "Settings…"
wait_for 20 has_window || { screenshot failed-open; fail "Settings… opened no settings window"; }
window=$(settings_window)
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_for 10 window_active "$window" || fail "the settings window is not the active one"
unreadable="Can’t read the settings file: Permission denied. Nothing here can be changed until it can be read and Quillabode is started again."
wait_for 10 shows "$unreadable" || { screenshot failed-unreadable; fail "the window does not say \"$unreadable\""; }
sleep 0.4
screenshot 01-unreadable

# Readable again while the program runs; the window brought back finds it so.
chmod 644 "$settings"
bring_back
restart="Quillabode could not read the settings file when it started; quit and start it again to use and change your settings. Nothing here can be changed until then."
wait_for 10 shows "$restart" || { screenshot failed-restart; fail "the window does not say \"$restart\""; }
hides "$unreadable" || fail "the window still says the file cannot be read"
sleep 0.4
screenshot 02-read-at-next-start

# The General page: Launch at login writes the desktop's login entry, no setting, and stays usable.
keys Home
wait_for 10 eval 'ask "usable Launch at login" usable && [ "$REPLY" != "usable none" ]' ||
  { screenshot failed-general-login; fail "the General page shows no Launch at login"; }
[ "$REPLY" = "usable yes" ] || fail "Launch at login is greyed while the settings file cannot be read"

# The focus light's page: its focus length's arrow is greyed and a click on it changes nothing.
keys Down Down
wait_for 10 arrow_found Focus || { screenshot failed-zozed; fail "the focus light's page shows no Focus arrow"; }
sleep 0.5
arrow_found Focus || fail "the Focus arrow went"
[ "${REPLY##* }" = disabled ] || fail "the Focus arrow takes clicks: $REPLY"
read -r _ x y _ <<<"$REPLY"
xdotool mousemove "$x" "$y" click 1
sleep 0.5
ask "field Focus" field && [ "${REPLY#field * * }" = "disabled 25" ] || fail "the click reached the focus length: $REPLY"
screenshot 03-focus-arrow-clicked

# Vida's page, next in the sidebar, which takes the keyboard back with a click on Zozed's row (below General,
# Wyle and the Characters heading): her Sound switch is greyed and a click on it changes nothing.
xdotool mousemove --window "$window" 100 108 click 1
sleep 0.3
keys Down
wait_for 10 row_found Sound || { screenshot failed-vida; fail "Vida's page shows no Sound row"; }
# Below the window's edge: the wheel brings it into view (the page scrolls while its controls are greyed).
xdotool mousemove --window "$window" 500 300
click_until 10 'row_in Sound' xdotool click --repeat 10 --delay 40 5 ||
  { screenshot failed-scroll; fail "scrolling did not bring Vida's Sound row into view: $REPLY"; }
wait_for 10 row_settled Sound || fail "Vida's Sound row does not come to rest"
read -r _ x y _ <<<"$REPLY"
ask "usable Sound" usable && [ "$REPLY" = "usable no" ] || fail "Vida's Sound switch takes clicks: $REPLY"
xdotool mousemove "$x" "$y" click 1
sleep 0.5
screenshot 04-vida-sound-clicked

# What writes no setting stays usable: Verivu's export (two rows below Vida), and About's feedback and update check.
xdotool mousemove --window "$window" 100 108 click 1
sleep 0.3
keys Down Down Down
wait_for 10 eval 'ask "usable Save as Markdown…" usable && [ "$REPLY" != "usable none" ]' ||
  { screenshot failed-verivu; fail "Verivu's page shows no Save as Markdown…"; }
[ "$REPLY" = "usable yes" ] || fail "Save as Markdown… is greyed"
ask "usable Erase…" usable && [ "$REPLY" = "usable no" ] || fail "Erase… takes clicks: $REPLY"
sleep 0.4
screenshot 05-verivu-export-usable
height=$(xdotool getwindowgeometry --shell "$window" | awk -F= '/^HEIGHT=/{print $2}')
xdotool mousemove --window "$window" 60 $((height - 30)) click 1
wait_for 10 eval 'ask "usable Send feedback…" usable && [ "$REPLY" = "usable yes" ]' ||
  { screenshot failed-about; fail "Send feedback… is not usable: $REPLY"; }
ask "usable Check for updates…" usable && [ "$REPLY" = "usable yes" ] || fail "Check for updates… is greyed: $REPLY"
sleep 0.4
screenshot 06-about-usable

# The intern's page writes only his own file: his controls stay usable, and his Voice switch changes his file.
suite="$XDG_CONFIG_HOME/Quillabode/com.orlekzevrin.velvetmarbles.intern.json"
intern_voice() { jq -r 'if has("muted") then .muted else "none" end' "$suite" 2>/dev/null || echo none; }
# Down the sidebar from Zozed's row to the page with his Effort row.
intern_page() {
  local step
  xdotool mousemove --window "$window" 100 108 click 1
  sleep 0.3
  for step in $(seq 20); do
    row_found Effort && return 0
    keys Down
    sleep 0.3
  done
  row_found Effort
}
# Clicks his Voice switch, scrolled into view, where it has come to rest.
click_intern_voice() {
  xdotool mousemove --window "$window" 500 300
  click_until 10 'row_in Voice' xdotool click --repeat 10 --delay 40 5 ||
    { screenshot failed-intern-scroll; fail "scrolling did not bring his Voice row into view: $REPLY"; }
  wait_for 10 row_settled Voice || fail "his Voice row does not come to rest"
  read -r _ x y _ <<<"$REPLY"
  xdotool mousemove "$x" "$y" click 1
}
intern_page || { screenshot failed-intern; fail "the sidebar shows no page with the intern's Effort row"; }
for control in Account Email Voice Model Effort; do
  ask "usable $control" usable && [ "$REPLY" = "usable yes" ] ||
    { screenshot failed-intern-greyed; fail "his $control is greyed while only the settings file cannot be read: $REPLY"; }
done
voice_before=$(intern_voice)
click_intern_voice
voice_changed() { [ "$(intern_voice)" != "$voice_before" ] && [ "$(intern_voice)" != none ]; }
wait_for 10 voice_changed || { screenshot failed-intern-voice; fail "his Voice switch did not reach his file: $(cat "$suite" 2>&1)"; }
sleep 0.4
screenshot 07-intern-usable

# Quit from the menu: the user's file is as it was, byte for byte, and nothing was left beside it.
quit_from_menu
cmp "$WORK/original.json" "$settings" || fail "the settings file changed: $(cat "$settings")"
leftovers=$(find "$(dirname "$settings")" -maxdepth 1 \( -name '.defaults.json.*' -o -name 'defaults.json.bad-*' \) -print)
[ -z "$leftovers" ] || fail "files were left beside the settings: $leftovers"
grep -q "could not save" "$log" && fail "a save of the settings was tried"
echo "read at the next start: ok"

# The next start reads the file; then the settings folder stops taking files.
start_as_user
tray_item "Settings…"
wait_for 20 has_window || { screenshot failed-open-2; fail "Settings… opened no settings window"; }
window=$(settings_window)
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_for 10 window_active "$window" || fail "the settings window is not the active one"
hides "$unreadable" && hides "$restart" || fail "the readable file is said to be a problem"
keys Home
wait_for 10 row_settled "Interface sounds" || { screenshot failed-general; fail "the General page shows no Interface sounds row"; }
# The page chosen is kept a second later; only then does the folder stop taking files, so that the banner comes
# with the click on the switch and moves nothing under the pointer before it.
sleep 1.5
chmod 0500 "$(dirname "$settings")"
wait_for 10 row_settled "Interface sounds" || fail "the Interface sounds row does not come to rest"
read -r _ x y _ <<<"$REPLY"
before=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("collection.interfaceSounds"))' "$settings")
xdotool mousemove "$x" "$y" click 1
unsaved="Can’t save defaults.json: Permission denied. Your changes are kept while Quillabode runs and saved as soon as the file can be written."
wait_for 15 shows "$unsaved" || { screenshot failed-unsaved; fail "the window does not say \"$unsaved\": $(tail -n 5 "$log")"; }
ask "usable Interface sounds" usable && [ "$REPLY" = "usable yes" ] || fail "a save that failed greyed the window: $REPLY"
sleep 0.4
screenshot 07-not-saved
[ "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("collection.interfaceSounds"))' "$settings")" = "$before" ] ||
  fail "the settings changed in a folder that takes no file"

# The clock tower's panel says it in its hint, in two lines on a line the panel gains below its rows (the settings
# window goes down first, as it may stand over the tower).
xdotool windowminimize --sync "$window"
click_until 10 clock_shown click_tower || { screenshot failed-clock; fail "a click on the tower opened no panel"; }
wait_for 10 clock_panel "clock-panel 278 *lines 2 *" || { screenshot failed-clock-hint; fail "the clock panel's hint: $REPLY"; }
read -r px py pw ph < <(geometry "$(clock_window)")
[ "$ph" = 278 ] || fail "the clock panel is $ph high with its hint on two lines"
sleep 0.4
screenshot 07-clock-not-saved
# Its last city replaced by a click on the third result, which stands where the last row does: the row lights up
# under the pointer left there, and nothing of it covers the hint.
# While the problem stands the panel keeps its height and its place through the search: nothing jumps.
xdotool mousemove $((px + pw / 2)) $((py + 59 + 27 + 56 * 2)) click 1
wait_for 10 clock_panel "clock-panel 278 *lines 1 *" || { screenshot failed-clock-search; fail "no search in the clock panel: $REPLY"; }
xdotool type --delay 80 san
wait_for 10 clock_panel "clock-panel 278 results 3 *" || { screenshot failed-clock-results; fail "the search shows $REPLY"; }
[ "$(geometry "$(clock_window)")" = "$px $py $pw 278" ] || fail "the search moved the clock panel: $(geometry "$(clock_window)")"
screenshot 07-clock-search-not-saved
xdotool mousemove $((px + pw / 2)) $((py + 95 + 42 * 2 + 20)) click 1
wait_for 10 clock_panel "clock-panel 278 *lines 2 lit 2 *" ||
  { screenshot failed-clock-lit; fail "after the replacement the clock panel answers $REPLY"; }
read -r _ _ _ _ _ hx hy hw hh _ _ _ _ rx ry rw rh <<<"$REPLY"
[ "$(geometry "$(clock_window)")" = "$px $py $pw 278" ] || fail "the clock panel moved or changed its size: $(geometry "$(clock_window)")"
sleep 0.4
screenshot 07-clock-last-row-lit
((hx < rx + rw && rx < hx + hw && hy < ry + rh && ry < hy + hh)) &&
  fail "the lit row ($rx $ry $rw $rh) covers the hint's text ($hx $hy $hw $hh)"
# On the screen: the row's light, taken beside its texts, is nowhere in the hint's text.
lit=$(convert "$ARTIFACTS/07-clock-last-row-lit.png" -format "%[hex:p{$((rx + 4)),$((ry + rh / 2))}]" info:)
covered=$(convert "$ARTIFACTS/07-clock-last-row-lit.png" -crop "${hw}x${hh}+${hx}+${hy}" +repage txt:- | grep -ci "#$lit" || true)
[ "$covered" = 0 ] || fail "$covered pixels of the hint's text are the lit row's colour #$lit"
xdotool key Escape
wait_for 10 eval '! clock_shown' || fail "Escape left the clock panel open"
# The click on the tower put the settings window away; opened again, it still says the change is not saved.
tray_item "Settings…"
wait_for 20 has_window || { screenshot failed-open-3; fail "Settings… opened no settings window"; }
window=$(settings_window)
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_for 10 window_active "$window" || fail "the settings window is not the active one"
wait_for 10 shows "$unsaved" || { screenshot failed-unsaved-again; fail "the window no longer says \"$unsaved\""; }

# The intern's page, with the folder still taking no file: a change of his is said not to be saved, at once, there.
intern_page || { screenshot failed-intern-2; fail "the sidebar shows no page with the intern's Effort row"; }
voice_before=$(intern_voice)
click_intern_voice
his_unsaved="Can’t save com.orlekzevrin.velvetmarbles.intern.json: Permission denied. His changes are kept while Quillabode runs and saved as soon as the file can be written."
wait_for 10 shows "$his_unsaved" || { screenshot failed-intern-unsaved; fail "his page does not say \"$his_unsaved\""; }
ask "usable Voice" usable && [ "$REPLY" = "usable yes" ] || fail "a save of his that failed greyed his page: $REPLY"
[ "$(intern_voice)" = "$voice_before" ] || fail "his file changed in a folder that takes no file"
sleep 0.4
screenshot 07-intern-not-saved

# The folder takes files again: brought back, the window saves what waited and says nothing more.
chmod 0700 "$(dirname "$settings")"
bring_back
wait_for 10 hides "$unsaved" || { screenshot failed-saved; fail "the window still says the change is not saved"; }
after=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("collection.interfaceSounds"))' "$settings")
[ "$after" != "$before" ] || fail "the change made while the folder took no file was not saved: $after"
wait_for 10 eval '[ "$(intern_voice)" != "$voice_before" ]' || fail "his change made while the folder took no file was not saved"
hides "$his_unsaved" || fail "his page still says his change is not saved"
sleep 0.4
screenshot 08-saved
# Saved: the clock panel's hint is one line again, in a panel as tall as before.
xdotool windowminimize --sync "$window"
click_until 10 clock_shown click_tower || { screenshot failed-clock-saved; fail "a click on the tower opened no panel"; }
wait_for 10 clock_panel "clock-panel 262 *lines 1 lit *" || { screenshot failed-clock-one-line; fail "the clock panel answers $REPLY"; }
shows "Choose a city to change it" || fail "the clock panel's hint is not the usual one"
[ "$(geometry "$(clock_window)" | cut -d' ' -f4)" = 262 ] || fail "the clock panel stayed $(geometry "$(clock_window)")"
sleep 0.4
screenshot 09-clock-saved
xdotool key Escape
wait_for 10 eval '! clock_shown' || fail "Escape left the clock panel open"
quit_from_menu
echo "settings file problems: ok"
