# The ledger character on the desktop: Ctrl+Alt+N opens the day's ledger beside Verivu; a typed line and Return add
# a task and her art shows the open count; ticking it plays her stamp pose; Copy puts the day's Markdown on the
# clipboard; Delete then Ctrl+Z brings the task back; after TERM and a restart it is still there, and so is an
# earlier day: Earlier from the entry field leaves the keyboard off every button (Space copies nothing) and Today
# gives it back to the entry field. A click on Copy while typing leaves the keyboard in the entry field. The panel
# is opened once more under a compositing manager. Last, with a ledger file the user may not read: the panel says
# so, a typed task waits in the entry field and nothing is written over the file; once the file is readable again,
# the next Return adds the task to the user's own.
source "$(dirname "$0")/lib.sh"

settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["verivu"],
  "collection.activeCharacter": "verivu",
  "collection.tutorialCompleted.v1": true,
  "dedazud.verivu.desktopAnchor": "{900, 120}",
  "dedazud.verivu.desktopHeight": 300
}
JSON
ledger="${XDG_DATA_HOME:-$HOME/.local/share}/Velvetmarbles/dedazud/verivu/ledger.json"
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT

# Prints the X window id of the visible window with exactly this title.
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
panel_shown() { [ -n "$(window_named "Verivu, today")" ]; }
panel_hidden() { [ -z "$(window_named "Verivu, today")" ]; }
character_shown() { [ -n "$(window_named "Verivu companion")" ]; }
# Prints "X Y W H" of a window id.
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
# Pixels of the badge's colour in the character's window.
badge_pixels() {
  window_shot "$(window_named "Verivu companion")" "$ARTIFACTS/character.png" || return 1
  convert "$ARTIFACTS/character.png" -alpha off -fill black +opaque "rgb(41,61,115)" -fill white \
    -opaque "rgb(41,61,115)" -format "%[fx:round(mean*w*h)]" info:
}
has_badge() { [ "$(badge_pixels)" -gt 0 ]; }
no_badge() { [ "$(badge_pixels)" -eq 0 ]; }
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
ledger_has() { grep -q -- "$1" "$ledger" 2>/dev/null; }
ledger_lacks() { [ -f "$ledger" ] && ! grep -q -- "$1" "$ledger"; }
has_keyboard() { window_active "$1" || [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# Presses Ctrl+Alt+N until the panel shows (the key is registered once the character is on screen).
open_panel() {
  local tries=0
  until panel_shown; do
    [ "$tries" -lt 10 ] || return 1
    xdotool key ctrl+alt+n
    wait_for 2 panel_shown && break
    tries=$((tries + 1))
  done
  # Keys typed next go to the window that has the keyboard.
  wait_for 10 has_keyboard "$(window_named "Verivu, today")" || true
  sleep 0.5
}
# A click in the entry field, where the user types.
click_entry() {
  read -r px py pw ph < <(geometry "$(window_named "Verivu, today")")
  xdotool mousemove $((px + 150)) $((py + 75))
  sleep 0.3
  xdotool click 1
  sleep 0.3
}
# A click on the Earlier button (titled Today in the earlier days), at the left of the bottom bar whichever side
# the panel's pointer is on.
click_earlier() {
  read -r px py pw ph < <(geometry "$(window_named "Verivu, today")")
  xdotool mousemove $((px + 60)) $((py + ph - 27))
  sleep 0.3
  xdotool click 1
}
panel_shot() { window_shot "$(window_named "Verivu, today")" "$ARTIFACTS/$1.png"; }
# The panel's list looks other than in the picture named (below the entry field, where no caret blinks).
panel_list() { convert "$ARTIFACTS/$1.png" -gravity north -crop x$(($(identify -format %h "$ARTIFACTS/$1.png") - 150))+0+100 +repage "$WORK/$1-list.png"; }
panel_changed_from() {
  panel_shot changing || return 1
  panel_list "$1" && panel_list changing || return 1
  [ "$(compare -metric AE "$WORK/$1-list.png" "$WORK/changing-list.png" null: 2>&1 || true)" != 0 ]
}
start_ledger() {
  start_app
  wait_for 60 character_shown || fail "Verivu did not come out: $(cat "$ARTIFACTS/app.log")"
  sleep 1
}

start_ledger
no_badge || fail "a badge shows on an empty ledger"
screenshot 01-verivu
open_panel || fail "Ctrl+Alt+N did not open the ledger: $(cat "$ARTIFACTS/app.log")"
screenshot 02-panel-open

# Type a task; Return adds it, saves it and the badge shows "1".
xdotool type --delay 40 "call the bank"
xdotool key Return
wait_for 10 ledger_has '"call the bank"' || fail "the typed task was not saved"
wait_for 10 has_badge || fail "no badge on Verivu's art after adding a task"
cp "$ARTIFACTS/character.png" "$ARTIFACTS/03-badge.png"
screenshot 03-added

# Down to the row, Delete, then Ctrl+Z brings it back.
xdotool key Down
sleep 0.3
xdotool key Delete
wait_for 10 ledger_lacks '"call the bank"' || fail "Delete did not remove the task"
screenshot 04-deleted
xdotool key ctrl+z
wait_for 10 ledger_has '"call the bank"' || fail "Ctrl+Z did not bring the task back"
screenshot 05-undone

# Down to the row again, Space ticks it: the stamp pose shows and the badge goes.
xdotool key Escape # the field, if it has the keyboard, keeps it; a row passes Escape on and the panel closes
wait_for 5 panel_hidden || true
open_panel || fail "the ledger did not open again"
xdotool key Down
sleep 0.3
window_shot "$(window_named "Verivu companion")" "$ARTIFACTS/before-tick.png" || fail "Verivu's window is gone"
xdotool key space
wait_for 10 ledger_has '"done": true' || fail "Space did not tick the task"
# The file is written before the art is drawn again: on a busy machine the picture may come a moment later.
art_changed() {
  window_shot "$(window_named "Verivu companion")" "$ARTIFACTS/06-stamp.png" || return 1
  [ "$(compare -metric AE "$ARTIFACTS/before-tick.png" "$ARTIFACTS/06-stamp.png" null: 2>&1 || true)" != 0 ]
}
wait_for 5 art_changed || fail "ticking the last task left Verivu's art unchanged"
screenshot 06-ticked
wait_for 10 no_badge || fail "the badge stayed with no open task"

# Copy: the day's Markdown on the clipboard.
read -r px py pw ph < <(geometry "$(window_named "Verivu, today")")
xdotool mousemove $((px + 198)) $((py + ph - 27))
sleep 0.3
xdotool click 1
day=$(grep -o '"currentDay": "[0-9-]*"' "$ledger" | grep -o '[0-9]\{4\}-[0-9-]*')
expected=$(printf '## %s\n- [x] call the bank' "$day")
wait_for 10 clipboard_is "$expected" ||
  fail "the clipboard holds '$(xclip -o -selection clipboard 2>&1)', expected '$expected'"
screenshot 07-copied

# A click on the Done header unfolds it; a click on the task's text focuses it.
xdotool mousemove $((px + 150)) $((py + 98 + 14))
sleep 0.3
xdotool click 1
# The panel grows with the unfolded section and is placed beside her again.
folded_height=$ph
panel_grew() {
  read -r px py pw ph < <(geometry "$(window_named "Verivu, today")")
  [ "$ph" -gt "$folded_height" ]
}
wait_for 10 panel_grew || fail "the Done section did not unfold"
sleep 0.3
read -r px py pw ph < <(geometry "$(window_named "Verivu, today")")
xdotool mousemove $((px + 150)) $((py + 98 + 28 + 16))
sleep 0.3
xdotool click 1
sleep 0.3
screenshot 08-done-open
xdotool key space
wait_for 10 ledger_has '"done": false' || fail "Space on the clicked task did not untick it"

# TERM, restart: the task is still there.
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "the application exited with $APP_STATUS on TERM"
ledger_has '"call the bank"' || fail "the task was lost at quit"
# Meanwhile, a task done the day before: the ledger has an earlier day to show.
yesterday=$(date -u -d "$day -1 day" +%F)
jq --arg day "$yesterday" '.history += [.today[0] | .day = $day | .done = true | .text = "file the taxes" |
  .id = "6F1D2C3B-4A59-4E68-9D7C-8B0A1F2E3D4C" | del(.carriedFrom)]' "$ledger" >"$WORK/ledger.json"
cp "$WORK/ledger.json" "$ledger"
start_ledger
open_panel || fail "the ledger did not open after the restart"
ledger_has '"call the bank"' || fail "the task was lost at the restart"
ledger_has '"file the taxes"' || fail "the earlier day was lost at the restart: $(cat "$ledger")"
screenshot 09-restarted

# The earlier days from the entry field: a click in it, then on Earlier. They have no entry field and the panel
# keeps the keyboard, so Space copies nothing; back in Today the entry field has it again, where typed letters go
# and Escape empties it rather than closing the panel.
echo -n "kept" | xclip -selection clipboard
wait_for 10 clipboard_is "kept" || fail "the clipboard did not take the test's text"
click_entry
panel_shot 09-today
click_earlier
wait_for 10 panel_changed_from 09-today || fail "a click on Earlier did not show the earlier days"
sleep 0.5
panel_shot 09-earlier
xdotool key space
sleep 1
screenshot 09-earlier-space
clipboard_is "kept" || fail "Space in the earlier days changed the clipboard to '$(xclip -o -selection clipboard 2>&1)'"
click_earlier
wait_for 10 panel_changed_from 09-earlier || fail "a click on Today did not show today again"
sleep 0.5
xdotool type --delay 40 "zz"
sleep 0.5
panel_shot 09-today-typed
screenshot 09-today-typed-desktop
xdotool key Escape
sleep 0.5
panel_shown || fail "Escape back in Today closed the panel: the typed letters did not reach the entry field"
panel_shot 09-today-escaped
clipboard_is "kept" || fail "the clipboard changed to '$(xclip -o -selection clipboard 2>&1)'"

# A click on Copy leaves the keyboard in the entry field: typing goes on there, Space included, and the settings
# stay shut.
xdotool type --delay 40 "buy milk"
echo -n "cleared" | xclip -selection clipboard
read -r px py pw ph < <(geometry "$(window_named "Verivu, today")")
xdotool mousemove $((px + 198)) $((py + ph - 27))
sleep 0.3
xdotool click 1
wait_for 10 eval '[ "$(xclip -o -selection clipboard 2>/dev/null | head -n1)" = "## $day" ]' ||
  fail "Copy did not put the day on the clipboard"
screenshot 09-copied-while-typing
xdotool type --delay 40 "x y"
xdotool key Return
wait_for 10 ledger_has '"buy milkx y"' || fail "typing after a click on Copy did not go on in the entry field"
[ -z "$(window_named "Quillabode Settings")" ] || fail "Space after a click on Copy opened the settings"

# A row that leaves the list gives the keyboard to the entry field, neither to the next row nor to a button. Three
# open tasks: a click in the entry, Down to the first, Space ticks it into the folded Done section, and a second
# Space ticks nothing (a blank in the entry); the clipboard is as it was.
xdotool type --delay 40 "water plants"
xdotool key Return
wait_for 10 ledger_has '"water plants"' || fail "the third task was not saved"
open_of() { jq '[.today[] | select(.kind == "task" and .done == false)] | length' "$ledger" 2>/dev/null; }
done_of() { jq -r --arg text "$1" '.today[] | select(.text == $text) | .done' "$ledger" 2>/dev/null; }
[ "$(open_of)" = 3 ] || fail "expected three open tasks, the ledger holds $(open_of): $(cat "$ledger")"
echo -n "kept" | xclip -selection clipboard
wait_for 10 clipboard_is "kept" || fail "the clipboard did not take the test's text"
click_entry
xdotool key Down
sleep 0.3
xdotool key space
wait_for 10 eval '[ "$(done_of "call the bank")" = true ]' || fail "Space did not tick the first task"
sleep 0.5
xdotool key space
sleep 1
screenshot 09-space-space
[ "$(open_of)" = 2 ] || fail "Down, Space, Space ticked more than one of three tasks: $(open_of) left open"
[ "$(done_of "buy milkx y")" = false ] || fail "the second Space ticked the next task"
clipboard_is "kept" || fail "Space after a tick changed the clipboard to '$(xclip -o -selection clipboard 2>&1)'"
# The blank went into the entry: Escape empties it, and the panel stays.
xdotool key Escape
sleep 0.3
panel_shown || fail "Escape over the blank in the entry closed the panel: the keyboard was not in the entry"

# The same after Delete: Down to the first open task, Delete; the next Space ticks nothing, and the clipboard and
# the "Deleted" toast are as they were. Escape empties the entry of the blank and Ctrl+Z brings the task back.
xdotool key Down
sleep 0.3
deleted_at=$SECONDS
xdotool key Delete
wait_for 10 ledger_lacks '"buy milkx y"' || fail "Delete did not remove the first open task"
# The panel's bottom bar, where the toast and Undo stand.
bottom_bar() {
  panel_shot "$1" || return 1
  convert "$ARTIFACTS/$1.png" -gravity south -crop x42+0+0 +repage "$ARTIFACTS/$1-bar.png"
}
sleep 0.5
bottom_bar 10-deleted || fail "the ledger's panel is gone after Delete"
screenshot 10-deleted-desktop
xdotool key space
sleep 1
[ "$(done_of "water plants")" = false ] || fail "Space after Delete ticked the task that followed"
bottom_bar 10-space-after-delete || fail "the ledger's panel is gone after Space"
clipboard_is "kept" || fail "Space after Delete changed the clipboard to '$(xclip -o -selection clipboard 2>&1)'"
# The toast lasts 6 s: on a machine so slow that they have passed, only the ledger and the clipboard can tell.
if [ $((SECONDS - deleted_at)) -lt 5 ]; then
  [ "$(compare -metric AE "$ARTIFACTS/10-deleted-bar.png" "$ARTIFACTS/10-space-after-delete-bar.png" null: 2>&1 ||
    true)" = 0 ] || fail "Space after Delete changed the panel's toast line"
else
  echo "$((SECONDS - deleted_at)) s from Delete to the last picture: the toast is not compared" >&2
fi
xdotool key Escape
sleep 0.3
xdotool key ctrl+z
wait_for 10 ledger_has '"buy milkx y"' || fail "Ctrl+Z after Delete and Space did not bring the task back"

# Under a compositing manager: close, then open once more.
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
pids+=($!)
sleep 1
xdotool key Escape
wait_for 10 panel_hidden ||
  fail "Escape did not close the ledger"
open_panel || fail "the ledger did not open under the compositor"
sleep 1
# Key by key: typing a minus sign through a remapped key code is not reliable here.
xdotool key minus space a space n o t e
screenshot 10-composited-typed
xdotool key Return
wait_for 10 ledger_has '"a note"' || fail "the note was not saved under the compositor"
screenshot 10-composited
stop_app TERM

# A ledger the user may not read. Root reads any file, so the application runs as an unprivileged user here.
app="$QUILLABODE"
become_unprivileged
[ -z "$USER_BUS_PID" ] || pids+=("$USER_BUS_PID")
ledger_has '"call the bank"' || fail "the ledger lost its task before the unreadable run"
chmod 000 "$ledger"
before=$(sha256sum <"$ledger")
"${as_user[@]}" test -r "$ledger" && fail "user $("${as_user[@]}" id -u) can still read the ledger"
"${as_user[@]}" "$app" --mute-interface-for-testing >>"$ARTIFACTS/unreadable.log" 2>&1 &
APP_PID=$!
wait_for 60 character_shown || fail "Verivu did not come out for the unprivileged user: $(cat "$ARTIFACTS/unreadable.log")"
wait_for 10 grep -q "Verivu could not read its ledger" "$ARTIFACTS/unreadable.log" ||
  fail "nothing says the ledger could not be read"
open_panel || fail "Ctrl+Alt+N did not open the unreadable ledger"
xdotool type --delay 40 "buy milk"
xdotool key Return
wait_for 10 grep -q "Verivu did not add a line: Can’t read ledger.json: Permission denied" "$ARTIFACTS/unreadable.log" ||
  fail "the typed line was not refused"
sleep 0.5
screenshot 11-unreadable-refused
[ "$(stat -c %a "$ledger")" = 0 ] && [ "$(sha256sum <"$ledger")" = "$before" ] ||
  fail "the unreadable ledger was changed"
# Readable again while the panel stays open: Return takes the line that waited in the field.
chmod 600 "$ledger"
xdotool key Return
wait_for 10 ledger_has '"buy milk"' || fail "the line typed while the ledger was unreadable was lost"
ledger_has '"call the bank"' || fail "the user's own task was written over"
ledger_has '"a note"' || fail "the user's own note was written over"
screenshot 12-readable-again
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "the unprivileged run exited with $APP_STATUS on TERM"
