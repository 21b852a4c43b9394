# The personal intern end to end. On his own (the demonstration tool) a fresh install stands him 60 from the
# right and 20 above the bottom of the screen with his power-up badge. In the app: Talk opens his box; a long answer types out over three pages with the page arrow; a typed
# "decline the standup" becomes a choice (a stand-in language model proposes it, a stand-in calendar script
# serves the agenda) whose YES and NO Tab flips; Y applies it through the script for the work account and the
# box says "Done."; a question about mail searches and reads a thread through the shipped mail script from a
# stand-in mail service; a right click on his art opens his menu over his box, and Escape closes the menu
# alone, then the box; dragged against the screen's edge he snaps back inside and his
# art still takes a right click; his menu items carry their check marks and reach him. With a compositing
# manager the box still shows.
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
                         "actions": [{"op": "declined", "id": "e1"}], "end": false},
 "any email from sender this week": {"say": "", "show": "", "mail": {"op": "search", "query": "from:sender"}},
 "(mail search result)": {"say": "", "show": "", "mail": {"op": "thread", "id": "nine"}},
 "(mail thread result)": {"say": "Sender wrote nine times.", "show": "1. message 1\n2. message 2", "end": false},
 "walk me through the week": {"say": "Here's the week.", "show": "Mon: standup\nTue: review\nWed: free\nThu: 1:1\nFri: demo\nSat: off\nSun: off\nMon: plan\nTue: retro\nWed: free\nThu: hiring\nFri: launch\nTwo weeks.\nBusy, fine.\nElse?",
                              "actions": [], "end": false}}
EOF
# A stronger brain than the normal one, so his power-up badge shows.
suite="$XDG_CONFIG_HOME/Quillabode/com.orlekzevrin.velvetmarbles.intern.json"
mkdir -p "$(dirname "$suite")"
echo '{"model": "opus"}' >"$suite"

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
# box_is PATTERN: his box's state (see driven-quillabode "orlek") matches the glob pattern.
box_is() { ask orlek "orlek " && [[ "$REPLY" == $1 ]]; }
# menu_item TITLE: an open menu has an enabled item with that title.
menu_item() { ask "item $1" "item " && [[ "$REPLY" == "item "*" enabled" ]]; }
no_menu_item() { ask "item $1" "item " && [ "$REPLY" = "item none" ]; }
# box_done STATE: the box's state starts with STATE ("choice", "text page 2/3") and its page is wholly typed out.
box_done() {
  local wanted="^orlek $1 .*revealed ([0-9]+)/([0-9]+)"
  ask orlek "orlek " || return 1
  [[ "$REPLY" =~ $wanted ]] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]
}

# Talk: the quick actions' large button opens his box with a greeting, then the typing row.
talk() {
  xdotool mousemove $((IX + IW / 2)) $((IY + IH * 3 / 5))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
  wait_for 15 bubble_shown || fail "a click on the intern opened no quick actions"
  screenshot "$1-quick-actions"
  click_until 10 box_shown click_in_window "Character quick actions" 116 88 || fail "Talk opened no box: $(tail -n 20 "$log")"
  wait_for 20 script_called agenda || fail "no agenda was asked of the calendar script"
  # The greeting types out at 45 characters a second, then the typing row opens.
  wait_for 10 box_is "orlek text * input *" || fail "no typing row after the greeting: $REPLY"
}

mkdir -p "$WORK"
# Alone, in a fresh install: bottom right, 60 from the right and 20 above the bottom, his badge beside him, and a
# three-page demonstration line typing out.
"$QUILLABODE_DESKTOP_TOOLS/orlek-demo" "$WORK/demo-home" >"$ARTIFACTS/orlek-demo.log" 2>&1 &
DEMO_PID=$!
wait_for 30 geometry_of "Intern Orlek power-up" >/dev/null || fail "the demonstration showed no badge: $(cat "$ARTIFACTS/orlek-demo.log")"
read -r DX DY DW DH < <(geometry_of "Intern Orlek companion")
read -r SW SH < <(xdotool getdisplaygeometry)
[ $((DX + DW)) -eq $((SW - 60)) ] && [ $((DY + DH)) -eq $((SH - 20)) ] ||
  fail "he stands at $DX $DY $DW $DH, not 60 from the right and 20 above the bottom of $SW x $SH"
screenshot placed
kill "$DEMO_PID"
wait "$DEMO_PID" 2>/dev/null || true
wait_for 15 bash -c '! xdotool search --onlyvisible --name "^Intern Orlek companion\$" >/dev/null 2>&1' ||
  fail "the demonstration did not end"

# The mail service's stand-in, and a sign-in token for the work account that grants reading mail.
mkfifo "$WORK/mail-in"
python3 "$(dirname "$0")/../Support/mail-api-stand-in.py" stand-in-token "$data/../mail" <"$WORK/mail-in" \
  >"$WORK/mail-port" 2>"$ARTIFACTS/mail-stand-in.log" &
exec 5>"$WORK/mail-in"
wait_for 30 test -s "$WORK/mail-port" || fail "the mail stand-in did not start: $(cat "$ARTIFACTS/mail-stand-in.log")"
MAIL_BASE="http://127.0.0.1:$(head -n1 "$WORK/mail-port")"
export INTERN_MAIL_API="$MAIL_BASE/gmail/v1/users/me/"
mkdir -p "$HOME/.config/brindlemoor"
echo '{"access_token":"stand-in-token","scope":"https://www.googleapis.com/auth/calendar https://www.googleapis.com/auth/gmail.readonly"}' \
  >"$HOME/.config/brindlemoor/token-work.json"
mail_asked() { curl -s "$MAIL_BASE/requests" | grep -q -- "$1"; }

start_driven --mute-intern-for-testing
wait_for 60 geometry_of "Zozed companion" >/dev/null || fail "the app did not start: $(cat "$log")"

ask "use intern-orlek" "using " || fail "no answer to use"
wait_for 20 geometry_of "Intern Orlek companion" >/dev/null || fail "the intern did not appear: $(tail -n 20 "$log")"
wait_for 15 geometry_of "Intern Orlek power-up" >/dev/null || fail "no power-up badge in the app"
# The app stands him where the character before him stood.
read -r IX IY IW IH < <(geometry_of "Intern Orlek companion")

talk without-compositor
screenshot greeting

# A long answer: page 1 of 3 types out and shows the arrow; Return turns the pages; the typing row follows.
xdotool type --delay 20 "walk me through the week"
xdotool key Return
wait_for 30 box_done "text page 1/3" || fail "the long answer did not type out over three pages: $REPLY"
wait_for 15 box_is "orlek text page 1/3 * arrow noinput *" || fail "the first of three pages shows no arrow: $REPLY"
screenshot three-pages
xdotool key Return
wait_for 10 box_done "text page 2/3" || fail "no second page: $REPLY"
wait_for 15 box_is "orlek text page 2/3 * arrow *" || fail "the second page shows no arrow: $REPLY"
xdotool key Return
wait_for 10 box_is "orlek text page 3/3 * noarrow input *" || fail "the last page did not lead to the typing row: $REPLY"

xdotool type --delay 20 "decline the standup"
xdotool key Return
wait_for 30 box_done choice || fail "no choice box: $REPLY $(cat "$root/intern.log")"
box_is "orlek choice * yes" || fail "YES is not the choice at first: $REPLY"
xdotool key Tab
wait_for 15 box_is "orlek choice * no" || fail "Tab did not select NO: $REPLY"
screenshot choice-no
xdotool key Tab
wait_for 15 box_is "orlek choice * yes" || fail "Tab did not select YES again: $REPLY"
screenshot choice
logged "apply " && fail "a change was applied before the yes"
xdotool key y
wait_for 20 logged "apply \[work\] declined e1 -> ok" || fail "the change was not applied: $(cat "$root/intern.log")"
grep '"argv":\["respond"' "$brain/calls.jsonl" | grep -q '"argv":\["respond","e1","declined"\]' ||
  fail "the script was not asked to respond e1 declined: $(cat "$brain/calls.jsonl")"
grep '"argv":\["respond"' "$brain/calls.jsonl" | grep -q '"GTASKS_ACCOUNT":"work"' ||
  fail "the change did not go to the work account"
wait_for 10 script_called agenda || fail "no agenda refresh"
wait_for 10 box_is "orlek text * input *" || fail "no typing row after the change: $REPLY"
screenshot done

# Mail: the shipped script searches the stand-in, then reads the thread the model picked from the results.
xdotool type --delay 20 "any email from sender this week"
xdotool key Return
wait_for 30 mail_asked "messages?maxResults=10&q=from%3Asender" || fail "no mail search: $(cat "$ARTIFACTS/mail-stand-in.log")"
wait_for 30 mail_asked "threads/nine" || fail "no thread read after the search"
wait_for 30 box_is "orlek text * input *" || fail "no answer about mail: $REPLY"
screenshot mail

# His menu over his open box: Escape closes the menu and only the menu; the next Escape closes the box.
xdotool mousemove $((IX + IW / 2)) $((IY + IH * 3 / 5))
sleep 0.4
xdotool click 3
wait_for 15 menu_item "Character actions" || { screenshot no-menu-over-box; fail "a right click on the intern with his box open opened no menu: $REPLY"; }
box_shown || fail "his menu closed his box"
screenshot menu-over-box
xdotool key Escape
wait_for 15 no_menu_item "Character actions" || fail "Escape did not close his menu: $REPLY"
# Long enough for a close to show.
sleep 1
box_shown || { screenshot box-closed-with-menu; fail "Escape that closed his menu closed his box too"; }
box_is "orlek text * input *" || fail "his box changed with the menu's Escape: $REPLY"
screenshot menu-closed
xdotool key Escape
wait_for 15 box_gone || fail "Escape did not close the box"
screenshot closed

# Dragged against the screen's right edge and let go, he snaps back inside, and his art still takes the
# clicks: a right click there opens his menu (not the desktop's).
read -r SW SH < <(xdotool getdisplaygeometry)
xdotool mousemove $((IX + IW / 2)) $((IY + IH * 3 / 5))
sleep 0.4
xdotool mousedown 1
for x in $(seq $((IX + IW / 2 + 40)) 40 $((SW - 1))) $((SW - 1)); do
  xdotool mousemove "$x" $((IY + IH * 3 / 5))
  sleep 0.02
done
xdotool mouseup 1
inside_at_edge() {
  read -r DX DY DW DH < <(geometry_of "Intern Orlek companion") && [ $((DX + DW)) -le "$SW" ] && [ "$DX" -gt "$IX" ]
}
wait_for 15 inside_at_edge || fail "he did not stand inside the screen by its right edge: $DX $DY $DW $DH"
screenshot dragged-to-edge
read -r IX IY IW IH <<<"$DX $DY $DW $DH"

# His own items in the character menu: calendar, brain and voice with check marks; a choice reaches him.
checked() { ask "checked $1" "checked " && [ "$REPLY" = "checked $2" ]; }
xdotool mousemove $((IX + IW / 2)) $((IY + IH * 3 / 5))
sleep 0.4
xdotool click 3
wait_for 15 menu_item "Character actions" || { screenshot no-menu; fail "a right click on the intern opened no menu: $REPLY"; }
read -r _ MX MY _ <<<"$REPLY"
xdotool mousemove "$MX" "$MY"
wait_for 15 menu_item "Work calendar" || fail "his items are not in the menu: $REPLY"
checked "Work calendar" yes || fail "the work calendar is not checked: $REPLY"
checked "Personal calendar" no || fail "the personal calendar is checked: $REPLY"
checked "Mute voice" yes || fail "his voice, muted for testing, is not checked as muted: $REPLY"
# The brain submenu: the chosen model and effort carry the check marks.
menu_item "Brain: Opus, low" || fail "no brain submenu for Opus, low: $REPLY"
read -r _ RX RY _ <<<"$REPLY"
xdotool mousemove "$RX" "$MY"
sleep 0.2
xdotool mousemove "$RX" "$RY"
wait_for 15 checked "Opus" yes || fail "Opus is not checked: $REPLY"
checked "Sonnet" no || fail "Sonnet is checked too: $REPLY"
checked "Effort: low" yes || fail "the low effort is not checked: $REPLY"
screenshot menu
wait_for 15 menu_item "Personal calendar" || fail "no personal calendar item: $REPLY"
read -r _ PX PY _ <<<"$REPLY"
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
  wait_for 15 bubble_shown || fail "with a compositor a click on the intern opened no quick actions"
  click_until 10 box_shown click_in_window "Character quick actions" 116 88 || fail "with a compositor Talk opened no box"
  wait_for 10 box_is "orlek text * input *" || fail "with a compositor no typing row: $REPLY"
  screenshot with-compositor
  xdotool key Escape
  wait_for 15 box_gone || fail "with a compositor Escape did not close the box"
  kill "$COMPOSITOR_PID"
  wait "$COMPOSITOR_PID" 2>/dev/null || true
fi

exec 4>&-
exec 5>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "orlek: ok"
