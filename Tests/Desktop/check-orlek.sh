# The personal intern end to end: Talk opens his box, a typed "decline the standup" becomes a choice (a
# stand-in language model proposes it, a stand-in calendar script serves the agenda), Y applies it through the
# script for the work account and the box says "Done."; Escape closes the box; his menu items reach him. With a
# compositing manager the box still shows.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
log="$ARTIFACTS/app.log"
data="$(cd "$(dirname "$0")/../Data/orlek" && pwd)"
root="$HOME/code/intern-orlek"
brain="$root/brain"
xsetroot -solid '#2e8b57' || fail "xsetroot could not paint the desktop"

# His folder: the stand-in tools, the agenda the script serves and the answer the model gives.
mkdir -p "$brain" "$HOME/bin"
cp "$data/cal.mjs" "$brain/cal.mjs"
cp "$data/claude" "$HOME/bin/claude"
chmod +x "$HOME/bin/claude"
printf 'INTERN_NODE=%s\nINTERN_CLAUDE=%s\n' "$(command -v node)" "$HOME/bin/claude" >"$root/.env"
tomorrow=$(TZ=Asia/Kolkata date -d tomorrow +%F)
cat >"$brain/control.json" <<EOF
{"replies": {
  "agenda": "{\"ok\":true,\"events\":[{\"id\":\"e1\",\"title\":\"Standup\",\"day\":\"$tomorrow\",\"start\":\"10:00\",\"end\":\"10:15\",\"organizer\":\"ana@example.com\",\"my_status\":\"needsAction\",\"people\":4}]}",
  "people": "{\"ok\":true,\"people\":[]}",
  "respond": "{\"ok\":true}"
}}
EOF
cat >"$brain/replies.json" <<'EOF'
{"decline the standup": {"say": "Decline standup?", "show": "1. Decline Standup\nOK?",
                         "actions": [{"op": "declined", "id": "e1"}], "end": false}}
EOF

geometry_of() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}
box_shown() { geometry_of "Intern Orlek conversation" >/dev/null; }
box_gone() { ! box_shown; }
bubble_shown() { geometry_of "Character quick actions" >/dev/null; }
logged() { grep -q -- "$1" "$root/intern.log" 2>/dev/null; }
script_called() { grep -q "\"argv\":\[\"$1\"" "$brain/calls.jsonl" 2>/dev/null; }

# Talk: the quick actions' large button opens his box with a greeting, then the typing row.
talk() {
  ask "use intern-orlek" "using " || fail "no answer to use"
  wait_for 20 geometry_of "Intern Orlek companion" >/dev/null || fail "the intern did not appear: $(tail -n 20 "$log")"
  read -r IX IY IW IH < <(geometry_of "Intern Orlek companion")
  xdotool mousemove $((IX + IW / 2)) $((IY + IH * 3 / 5))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
  wait_for 5 bubble_shown || fail "a click on the intern opened no quick actions"
  read -r BX BY _ _ < <(geometry_of "Character quick actions")
  screenshot "$1-quick-actions"
  xdotool mousemove $((BX + 116)) $((BY + 88)) click 1
  wait_for 10 box_shown || fail "Talk opened no box: $(tail -n 20 "$log")"
  wait_for 20 script_called agenda || fail "no agenda was asked of the calendar script"
  sleep 1.5 # the greeting types out at 45 characters a second, then the typing row opens
}

mkdir -p "$WORK"
start_driven --mute-intern-for-testing
wait_for 60 geometry_of "Zozed companion" >/dev/null || fail "the app did not start: $(cat "$log")"

talk without-compositor
screenshot greeting
xdotool type --delay 20 "decline the standup"
xdotool key Return
wait_for 30 logged "brain .*s: " || fail "the model gave no answer: $(cat "$root/intern.log")"
sleep 1.5
screenshot choice
logged "apply " && fail "a change was applied before the yes"
xdotool key y
wait_for 20 logged "apply \[work\] declined e1 -> ok" || fail "the change was not applied: $(cat "$root/intern.log")"
grep '"argv":\["respond"' "$brain/calls.jsonl" | grep -q '"argv":\["respond","e1","declined"\]' ||
  fail "the script was not asked to respond e1 declined: $(cat "$brain/calls.jsonl")"
grep '"argv":\["respond"' "$brain/calls.jsonl" | grep -q '"GTASKS_ACCOUNT":"work"' ||
  fail "the change did not go to the work account"
wait_for 10 script_called agenda || fail "no agenda refresh"
sleep 2
screenshot done

xdotool key Escape
wait_for 5 box_gone || fail "Escape did not close the box"
screenshot closed

# His own items in the character menu: calendar, brain and voice with check marks; a choice reaches him.
menu_item() { ask "item $1" "item " && [[ "$REPLY" == "item "*" enabled" ]]; }
suite="$XDG_CONFIG_HOME/Quillabode/com.orlekzevrin.velvetmarbles.intern.json"
xdotool mousemove $((IX + IW / 2)) $((IY + IH * 3 / 5))
sleep 0.4
xdotool click 3
wait_for 5 menu_item "Character actions" || fail "a right click on the intern opened no menu: $REPLY"
read -r _ MX MY _ <<<"$REPLY"
xdotool mousemove "$MX" "$MY"
wait_for 5 menu_item "Work calendar" || fail "his items are not in the menu: $REPLY"
sleep 0.3
screenshot menu
wait_for 5 menu_item "Personal calendar" || fail "no personal calendar item: $REPLY"
read -r _ PX PY _ <<<"$REPLY"
xdotool mousemove "$PX" "$MY"
sleep 0.2
xdotool mousemove "$PX" "$PY"
sleep 0.2
xdotool click 1
wait_for 10 grep -q '"calendar": *"personal"' "$suite" || fail "choosing the personal calendar did not reach him"

if command -v xcompmgr >/dev/null; then
  xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
  COMPOSITOR_PID=$!
  trap 'kill "$COMPOSITOR_PID" 2>/dev/null || true' EXIT
  sleep 1
  xdotool mousemove $((IX + IW / 2)) $((IY + IH * 3 / 5))
  sleep 0.4
  xdotool click 1
  wait_for 5 bubble_shown || fail "with a compositor a click on the intern opened no quick actions"
  read -r BX BY _ _ < <(geometry_of "Character quick actions")
  xdotool mousemove $((BX + 116)) $((BY + 88)) click 1
  wait_for 10 box_shown || fail "with a compositor Talk opened no box"
  sleep 1.5
  screenshot with-compositor
  xdotool key Escape
  wait_for 5 box_gone || fail "with a compositor Escape did not close the box"
  kill "$COMPOSITOR_PID"
  wait "$COMPOSITOR_PID" 2>/dev/null || true
fi

exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "orlek: ok"
