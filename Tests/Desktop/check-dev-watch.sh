# The developer watch on the desktop: with a Python web server on a free port, a click on Zozuz opens the watch
# panel beside it, listing the port with its folder and "Open ↗"; a click on the row opens the address through
# xdg-open (a recording stand-in), and when the opener fails the panel says so; Stop asks, then the server exits
# and its row goes; a server that ignores SIGTERM reads "Stopping", then offers "Force" after 5 s, and Force ends
# it. "Force quit an app…" lists an xterm, and Quit closes it by asking its window to close; an application that
# ignores the request offers "Force quit" after 3 s, which asks first and ends it. Once more under a compositing
# manager.
#
# The panel keeps its rows in their places while the pointer is over it, but only against a sample that adds,
# removes or reorders rows: what a click changed, and a row's new state ("Force" after "Stopping"), show at
# once, even from a sample that also brings a new row (a server started meanwhile), which waits. So the pointer
# rests on the panel while the grace period runs out, and moves off only before waiting for a row to come or go.
#
# A list longer than the panel scrolls under a thin scroller beside the rows that shows while the pointer is
# over the list: the rows keep the list's whole width, no text is cut, and a rebuild that gives the keyboard
# back to a row's right-hand button leaves the list where it was (it never scrolls sideways). Looked at again
# under the compositor.
#
# Applications of the superuser are never listed, so as root the application, its servers and its windows
# run as an unprivileged user.
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=15

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["devwatch"],
  "collection.activeCharacter": "devwatch",
  "collection.tutorialCompleted.v1": true,
  "dedazud.devwatch.desktopAnchor": "{1000, 120}",
  "dedazud.devwatch.desktopHeight": 300
}
JSON

pids=()
# The system's interpreter, which every user may run.
python=/usr/bin/python3
trap 'for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done' EXIT

become_unprivileged stubborn-window
[ -z "$USER_BUS_PID" ] || pids+=("$USER_BUS_PID")

# The browser: a stand-in that records its arguments.
mkdir -p "$WORK/bin" "$WORK/site" "$WORK/stubborn" "$WORK/late"
cat >"$WORK/bin/xdg-open" <<SH
#!/bin/sh
[ -e "$WORK/refuse-open" ] && exit 4
printf '%s\n' "\$#" "\$@" >"$WORK/opened"
SH
chmod 0755 "$WORK/bin/xdg-open"
touch "$WORK/opened"
chmod 0666 "$WORK/opened"
chmod 0777 "$WORK/site" "$WORK/stubborn" "$WORK/late"
export PATH="$WORK/bin:$PATH"

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
character_shown() { [ -n "$(window_named "Zozuz companion")" ]; }
panel_shown() { [ -n "$(window_named "Zozuz, Dev watch")" ]; }
panel_hidden() { [ -z "$(window_named "Zozuz, Dev watch")" ]; }
rows() { ask "watch rows" "watch rows" && ROWS=${REPLY#watch rows }; }
rows_have() { rows && [[ "$ROWS" == *"$1"* ]]; }
rows_lack() { rows && [[ "$ROWS" != *"$1"* ]]; }
listening() { ss -ltnH "sport = :$1" | grep -q LISTEN; }
# A port nothing listens on now: parallel runs on one machine must not meet on a fixed one.
free_port() { "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
stubborn_port=$(free_port)
while [ "$stubborn_port" = "$port" ]; do stubborn_port=$(free_port); done
late_port=$(free_port)
while [ "$late_port" = "$port" ] || [ "$late_port" = "$stubborn_port" ]; do late_port=$(free_port); done
gone() { ! kill -0 "$1" 2>/dev/null; }
# Clicks the middle of what "watch button|row PREFIX" names.
click_watch() {
  ask "watch $1 $2" "watch $1" || fail "no answer about $1 $2"
  read -r _ _ x y <<<"$REPLY"
  [ "$x" != none ] || { screenshot "no-$1"; fail "no $1 '$2' in the panel: $ROWS"; }
  xdotool mousemove "$x" "$y"
  sleep 0.3
  xdotool click 1
}
# The hand moves off the panel, as a user's does to watch it change by itself.
pointer_away() { xdotool mousemove 0 0; }
# The pointer is over the watch panel's window.
pointer_on_panel() {
  local id px py x y w h
  id=$(window_named "Zozuz, Dev watch")
  [ -n "$id" ] || return 1
  read -r px py < <(xdotool getmouselocation --shell | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}END{print x, y}')
  read -r x y w h < <(xdotool getwindowgeometry --shell "$id" |
    awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}')
  [ "$px" -ge "$x" ] && [ "$px" -lt $((x + w)) ] && [ "$py" -ge "$y" ] && [ "$py" -lt $((y + h)) ]
}
# "watch list" into LIST_* variables.
read_list() {
  ask "watch list" "watch list" || return 1
  read -r _ _ _ LIST_VIEWPORT _ LIST_DOCUMENT _ LIST_SIDEWAYS _ LIST_DOWN _ LIST_SCROLLER _ _ _ LIST_CUT <<<"$REPLY"
}
# The list shows its rows whole: as wide as the list, not scrolled sideways, no text past its edge.
list_whole() {
  read_list && [ "$LIST_VIEWPORT" = "$LIST_DOCUMENT" ] && [ "${LIST_SIDEWAYS%%/*}" = 0 ] && [ "$LIST_CUT" = 0 ]
}
list_scrolls() { read_list && [ "${LIST_DOWN##*/}" -gt 0 ]; }
click_zozuz() {
  ask "art devwatch" "art devwatch" || fail "no answer about Zozuz's art"
  read -r _ _ x y w h <<<"$REPLY"
  xdotool mousemove $((x + w / 2)) $((y + h * 3 / 4))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
}
start_watch() {
  rm -f "$WORK/commands"
  mkfifo "$WORK/commands"
  "${as_user[@]}" "$app" --mute-interface-for-testing <"$WORK/commands" >>"$log" 2>&1 &
  APP_PID=$!
  pids+=("$APP_PID")
  exec 4>"$WORK/commands"
  wait_for 30 character_shown || fail "Zozuz did not come out: $(tail -n 20 "$log")"
  sleep 1
}
stop_watch() {
  exec 4>&-
  kill -TERM "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
}
open_watch() {
  panel_shown && return 0
  click_until 10 panel_shown click_zozuz || { screenshot no-panel; fail "a click on Zozuz opened no panel"; }
}

# A server in a folder named "site".
(cd "$WORK/site" && exec "${as_user[@]}" "$python" -m http.server "$port" --bind 127.0.0.1 >"$ARTIFACTS/server.log" 2>&1) &
server=$!
pids+=("$server")
wait_for 30 listening "$port" || fail "the web server did not start"

start_watch
open_watch
wait_for 20 rows_have ":$port  site" || { screenshot no-server; fail "the panel does not list :$port: $ROWS"; }
sleep 0.5
screenshot panel
[[ "$ROWS" == *":$port  site [Stop]"* ]] || fail "the server's row offers no Stop: $ROWS"

# Opening: the row itself, with the address as the only argument.
click_watch row ":$port"
opened() { [ "$(head -n1 "$WORK/opened")" = 1 ] && [ "$(sed -n 2p "$WORK/opened")" = "http://localhost:$port" ]; }
wait_for 15 opened || fail "xdg-open got: $(cat "$WORK/opened")"
panel_shown || click_zozuz

# An opener that fails is said in the panel at once, the pointer still on the row it clicked.
touch "$WORK/refuse-open"
wait_for 10 panel_shown || open_watch
click_until 10 'rows_have "Not opened: xdg-open missing or failed."' click_watch row ":$port" || {
  screenshot no-refusal
  fail "the failed opener was not said: $ROWS"
}
screenshot refused-open
rm -f "$WORK/refuse-open"

# Stop asks first; proceeding ends the server and its row goes.
wait_for 10 panel_shown || open_watch
click_until 10 'rows_have "Stop python3?"' click_watch button ":$port" || {
  screenshot no-question
  fail "Stop asked nothing: $ROWS"
}
screenshot question
click_until 10 'rows_lack "Stop python3?"' click_watch button "Stop" || fail "Stop was not answered: $ROWS"
wait_for 20 gone "$server" || fail "the server did not exit"
pointer_away
wait_for 20 rows_lack ":$port" || fail "the stopped server's row stayed: $ROWS"

# A server that ignores SIGTERM: Stopping, then Force after the grace period.
cat >"$WORK/stubborn/serve.py" <<'PY'
import signal, sys, http.server
signal.signal(signal.SIGTERM, signal.SIG_IGN)
http.server.test(HandlerClass=http.server.SimpleHTTPRequestHandler, port=int(sys.argv[1]), bind="127.0.0.1")
PY
(cd "$WORK/stubborn" && exec "${as_user[@]}" "$python" serve.py "$stubborn_port" >"$ARTIFACTS/stubborn.log" 2>&1) &
stubborn=$!
pids+=("$stubborn")
wait_for 30 listening "$stubborn_port" || fail "the stubborn server did not start"
wait_for 20 rows_have ":$stubborn_port  stubborn [Stop]" || fail "the stubborn server is not listed: $ROWS"
click_until 10 'rows_have "Stop python3?"' click_watch button ":$stubborn_port" || fail "Stop asked nothing: $ROWS"
click_until 10 'rows_lack "Stop python3?"' click_watch button "Stop" || fail "Stop was not answered: $ROWS"
wait_for 10 rows_have ":$stubborn_port  stubborn [Stopping off]" || fail "no Stopping: $ROWS"
# The pointer rests on the stopping server's row while the grace period runs out, and another server starts
# meanwhile: its row waits for the pointer to leave, and Force still shows where Stopping was.
ask "watch row :$stubborn_port" "watch row" || fail "no answer about the stopping row"
read -r _ _ x y <<<"$REPLY"
xdotool mousemove "$x" "$y"
screenshot stopping
(cd "$WORK/late" && exec "${as_user[@]}" "$python" -m http.server "$late_port" --bind 127.0.0.1 >"$ARTIFACTS/late.log" 2>&1) &
late=$!
pids+=("$late")
wait_for 30 listening "$late_port" || fail "the late server did not start"
wait_for 30 rows_have ":$stubborn_port  stubborn [Force]" || fail "no Force after the grace period: $ROWS"
pointer_on_panel || fail "the pointer left the panel while waiting for Force"
[[ "$ROWS" != *":$late_port"* ]] || fail "a server that started under the pointer was listed before it left: $ROWS"
screenshot force-under-pointer
gone "$stubborn" && fail "the stubborn server exited on SIGTERM"
click_until 10 'rows_have "Force python3?"' click_watch button ":$stubborn_port" || fail "Force asked nothing: $ROWS"
click_until 10 'rows_lack "Force python3?"' click_watch button "Force" || fail "Force was not answered: $ROWS"
wait_for 20 gone "$stubborn" || fail "Force did not end the stubborn server"
pointer_away
wait_for 20 rows_lack ":$stubborn_port" || fail "the forced server's row stayed: $ROWS"
[[ "$ROWS" == *":$late_port  late [Stop]"* ]] || fail "the server that started under the pointer is not listed: $ROWS"
kill "$late"
wait_for 20 rows_lack ":$late_port" || fail "the late server's row stayed: $ROWS"

# Running applications: a polite quit closes an xterm's window.
"${as_user[@]}" xterm -T polite-term -e sleep 600 &
term=$!
pids+=("$term")
wait_for 20 sh -c "xdotool search --onlyvisible --name '^polite-term\$' >/dev/null" || fail "no xterm"
open_watch
# The list the click asked for shows under the pointer that clicked.
click_until 20 'rows_have "XTerm [Quit]"' click_watch row "Force quit an app" || { screenshot no-apps; fail "the running apps do not list the xterm: $ROWS"; }
sleep 0.5
screenshot apps
click_until 10 'gone "$term"' click_watch button "XTerm" || fail "Quit did not close the xterm"
# The closed application's row is the sample's to take away.
pointer_away

# One that ignores the window manager's close: Force quit after 3 s, asked first.
"${as_user[@]}" "$QUILLABODE_DESKTOP_TOOLS/stubborn-window" >"$ARTIFACTS/stubborn-window.log" 2>&1 &
window=$!
pids+=("$window")
wait_for 20 sh -c "xdotool search --onlyvisible --name '^stubborn-window\$' >/dev/null" || fail "no stubborn window"
# The new window takes the keyboard as it comes, which closes a panel open then (on a busy machine, a while after it
# shows): the user opens the panel once it has.
stubborn_id=$(xdotool search --onlyvisible --name '^stubborn-window$' | head -n1)
wait_for 10 window_active "$stubborn_id" || true
open_watch
pointer_away
show_apps() { open_watch && click_watch row "Force quit an app"; }
wait_for 20 rows_have "Stubborn [Quit]" || click_until 20 'rows_have "Stubborn [Quit]"' show_apps ||
  fail "the stubborn window is not listed: $ROWS"
# The first answer after the click shows the row's new state (the 3 s are not up by then).
click_until 10 'rows_lack "Stubborn [Quit]"' click_watch button "Stubborn" || fail "Quit was not taken: $ROWS"
[[ "$ROWS" == *"Stubborn [Quitting… off]"* ]] || fail "no Quitting: $ROWS"
wait_for 20 rows_have "Stubborn [Force quit]" || fail "no Force quit after 3 s: $ROWS"
gone "$window" && fail "the stubborn window closed on request"
click_until 10 'rows_have "Force quit Stubborn?"' click_watch button "Stubborn" || fail "Force quit asked nothing: $ROWS"
screenshot force-quit
click_until 10 'rows_lack "Force quit Stubborn?"' click_watch button "Force quit" || fail "Force quit was not answered: $ROWS"
wait_for 20 gone "$window" || fail "Force quit did not end the stubborn window"

# Enough servers to make the list scroll.
many=()
for i in 1 2 3 4 5 6 7; do
  mkdir -p "$WORK/project-$i"
  chmod 0777 "$WORK/project-$i"
  more_port=$(free_port)
  (cd "$WORK/project-$i" && exec "${as_user[@]}" "$python" -m http.server "$more_port" --bind 127.0.0.1 >>"$ARTIFACTS/many.log" 2>&1) &
  pids+=($!)
  many+=("$more_port")
done
for more_port in "${many[@]}"; do
  wait_for 30 listening "$more_port" || fail "server :$more_port did not start"
done
open_watch
pointer_away
wait_for 30 rows_have ":${many[6]}  project-7" || fail "the servers are not all listed: $ROWS"
wait_for 10 list_scrolls || fail "the list of nine servers does not scroll: $REPLY"
list_whole || fail "the scrolling list is cut or sideways: $REPLY"
wait_for 5 eval 'read_list && [ "$LIST_SCROLLER" = hidden ]' || fail "the scroller stays with the pointer away: $REPLY"
screenshot long-list
# The top server row, which the list shows.
first=$(grep -o ':[0-9]*  project-[0-9]' <<<"$ROWS" | head -n1)
# Over the list the scroller comes out, beside the rows.
ask "watch row $first" "watch row" || fail "no answer about a server row"
read -r _ _ x y <<<"$REPLY"
xdotool mousemove "$x" "$y"
wait_for 5 eval 'read_list && [ "$LIST_SCROLLER" = shown ]' || fail "no scroller over the scrolling list: $REPLY"
screenshot long-list-scroller
# The keyboard on a row's Stop button; a rebuild (a new server) gives it back there.
click_until 10 'ask "watch focus" "watch focus" && [[ "$REPLY" == "watch focus row $first"* ]]' click_watch row "$first" ||
  fail "the row did not take the keyboard: $REPLY"
xdotool key Tab
wait_for 5 eval 'ask "watch focus" "watch focus" && [[ "$REPLY" == "watch focus button $first"* ]]' ||
  fail "Tab did not reach the row's Stop button: $REPLY"
mkdir -p "$WORK/project-8" && chmod 0777 "$WORK/project-8"
last_port=$(free_port)
(cd "$WORK/project-8" && exec "${as_user[@]}" "$python" -m http.server "$last_port" --bind 127.0.0.1 >>"$ARTIFACTS/many.log" 2>&1) &
pids+=($!)
many+=("$last_port")
wait_for 30 listening "$last_port" || fail "server :$last_port did not start"
pointer_away
wait_for 30 rows_have ":$last_port  project-8" || fail "the new server is not listed: $ROWS"
ask "watch focus" "watch focus" || fail "no answer about the focus"
[[ "$REPLY" == "watch focus button $first"* ]] || fail "the rebuild lost the keyboard: $REPLY"
list_whole || fail "the list moved sideways after the rebuild: $REPLY"
screenshot long-list-rebuilt
stop_watch

# Once more under a compositor: the panel opens and lists a server.
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
pids+=($!)
sleep 0.5
(cd "$WORK/site" && exec "${as_user[@]}" "$python" -m http.server "$port" --bind 127.0.0.1 >>"$ARTIFACTS/server.log" 2>&1) &
pids+=($!)
wait_for 30 listening "$port" || fail "the web server did not start again"
start_watch
open_watch
pointer_away
wait_for 20 rows_have ":$port  site" || fail "under the compositor the panel does not list :$port: $ROWS"
wait_for 30 rows_have ":$last_port  project-8" || fail "under the compositor the servers are not all listed: $ROWS"
sleep 0.5
screenshot panel-composited
wait_for 10 list_scrolls || fail "under the compositor the list does not scroll: $REPLY"
list_whole || fail "under the compositor the list is cut or sideways: $REPLY"
first=$(grep -o ':[0-9]*  project-[0-9]' <<<"$ROWS" | head -n1)
ask "watch row $first" "watch row" || fail "no answer about a server row"
read -r _ _ x y <<<"$REPLY"
xdotool mousemove "$x" "$y"
wait_for 5 eval 'read_list && [ "$LIST_SCROLLER" = shown ]' || fail "no scroller under the compositor: $REPLY"
screenshot long-list-composited
stop_watch
echo "dev watch: ok"
