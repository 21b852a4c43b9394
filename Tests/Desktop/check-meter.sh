# The meter on the desktop. A home holds a log tree from tools/make-agent-logs.py whose newest reply is ten
# minutes old, Claude is connected (hooks and status line) and the events file lists two sessions: one in an
# editor (a recording "code" on PATH) and one in the first of two xterms. Dodi's digits show what
# quillabode-usage prints for that home; a click opens the usage panel with the estimate; the Sessions menu
# lists both sessions; choosing the editor's runs "code" with the folder as its only argument, choosing the
# terminal's activates that xterm's window; a host without a window, a terminal included, is started from its
# desktop file in its Path= or the home folder; a pipe in a desktop file's place holds up neither later jumps
# nor the end on TERM; with every xterm closed, a jump starts one from Debian's debian-xterm.desktop; a status-line run writes the rate limits and the panel turns exact. Once more under a
# compositing manager.
source "$(dirname "$0")/lib.sh"
ASK_SECONDS=15

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
tools="$(dirname "$QUILLABODE")"
usage_tool="$tools/quillabode-usage"
agents_tool="$tools/quillabode-agents"
[ -x "$usage_tool" ] && [ -x "$agents_tool" ] || fail "missing quillabode-usage or quillabode-agents beside $QUILLABODE"
generator="$(cd "$(dirname "$0")/../.." && pwd)/tools/make-agent-logs.py"
log="$ARTIFACTS/app.log"
pids=()
trap 'for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done' EXIT

# The log tree, placed so that its newest line is ten minutes old.
python3 "$generator" "$WORK/probe" 3 31 0 >/dev/null
latest=$(python3 - "$WORK/probe" <<'PY'
import json, os, sys, calendar, time
newest = 0
for folder, _, files in os.walk(sys.argv[1]):
    for name in files:
        for line in open(os.path.join(folder, name)):
            stamp = json.loads(line).get("timestamp")
            if stamp:
                newest = max(newest, calendar.timegm(time.strptime(stamp[:19], "%Y-%m-%dT%H:%M:%S")) + 1)
print(newest)
PY
)
# Where the five-hour block falls depends on the clock's minute, so the newest line's age is tried at a few
# distances until the current block holds some of the tree.
block=0
for age in 600 60 1800 3600 7200; do
  rm -rf "$HOME/.claude"
  now=$(date +%s)
  python3 "$generator" "$HOME/.claude" 3 31 $((now - latest - age)) >"$ARTIFACTS/generated.json"
  block=$("$usage_tool" "$HOME" | jq '.snapshot.claude.blockTokens')
  [ "$block" -gt 0 ] && break
done
[ "$block" -gt 0 ] || fail "the log tree has nothing in the current block"
# A budget the block uses a third of, so the gauge shows a figure between the ends.
budget=$((block * 3))
"$usage_tool" "$HOME" --budget "$budget" >"$ARTIFACTS/usage.json"
expected=$(printf '%3s' "$(jq -r '.gauge.digits' "$ARTIFACTS/usage.json")")

# Claude connected the way the settings page does it, so its sessions count.
"$agents_tool" connect claude --project >"$ARTIFACTS/connect.log" 2>&1 || fail "connect failed: $(cat "$ARTIFACTS/connect.log")"

# The editor: a stand-in that records its arguments.
mkdir -p "$WORK/bin" "$WORK/projects/shop" "$WORK/projects/api"
cat >"$WORK/bin/code" <<SH
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$WORK/code-args.tmp"
mv "$WORK/code-args.tmp" "$WORK/code-args"
SH
chmod 0755 "$WORK/bin/code"
export PATH="$WORK/bin:$PATH"

# Two terminals; the session runs in the first.
xterm_pids=()
for place in a:40 b:760; do
  name=${place%%:*}
  xterm -T "meter-$name" -geometry "60x10+${place#*:}+560" \
    -e sh -c "tty >'$WORK/tty-$name.tmp'; mv '$WORK/tty-$name.tmp' '$WORK/tty-$name'; exec sleep 600" &
  pids+=($!)
  xterm_pids+=($!)
done
wait_for 30 test -s "$WORK/tty-a" -a -s "$WORK/tty-b" || fail "the xterms did not start"
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
wait_for 30 test -n "$(window_named meter-a)" || fail "no window for the first xterm"
terminal=$(window_named meter-a)

events="$XDG_DATA_HOME/Quillabode/agent-events.jsonl"
mkdir -p "$(dirname "$events")"
cat >"$events" <<JSON
{"agent":"claude","event":"done","session_id":"edit0123","ts":$((now - 60)),"cwd":"$WORK/projects/shop","terminal_bundle_id":"com.microsoft.VSCode"}
{"agent":"claude","event":"needs_you","session_id":"term4567","ts":$((now - 30)),"cwd":"$WORK/projects/api","tty":"$(cat "$WORK/tty-a")","terminal_bundle_id":"org.invisible-island.xterm"}
JSON

settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
cat >"$settings" <<JSON
{
  "collection.onScreen": ["dodi"],
  "collection.activeCharacter": "dodi",
  "collection.tutorialCompleted.v1": true,
  "dedazud.dodi.desktopAnchor": "{700, 120}",
  "dedazud.dodi.desktopHeight": 300,
  "dedazud.dodi.preferences": "{\"plan\":\"pro\",\"fiveHourBudget\":$budget,\"usesCustomBudget\":true}"
}
JSON

start_driven
pids+=("$APP_PID")

meter() { ask "meter" "meter digits" && [[ "$REPLY" =~ ^meter\ digits\ (...)\ old\ (...)\ letter\ (.)\ sessions\ ([0-9]+)$ ]]; }
shows_expected() { meter && [ "${BASH_REMATCH[1]}" = "$expected" ] && [ "${BASH_REMATCH[2]}" = "$expected" ] && [ "${BASH_REMATCH[4]}" = 2 ]; }
wait_for 60 shows_expected || { screenshot no-digits; fail "Dodi shows '$REPLY', quillabode-usage '$expected' (2 sessions)"; }
[ "${BASH_REMATCH[3]}" = C ] || fail "the letter is not Claude's: $REPLY"
sleep 0.5
screenshot dodi

click_dodi() {
  ask "art dodi" "art dodi" || fail "no answer about Dodi's art"
  read -r _ _ x y w h <<<"$REPLY"
  xdotool mousemove $((x + w / 2)) $((y + h * 3 / 4))
  sleep 0.4 # the pointer check runs every 0.15 s
  xdotool click 1
}
panel() { ask "meter panel" "meter panel" && [ "$REPLY" != "meter panel none" ]; }
panel_says() { panel && [[ "$REPLY" == *"$1"* ]]; }
click_button() {
  ask "meter button $1" "meter button" || fail "no answer about $1"
  read -r _ _ x y <<<"$REPLY"
  [ "$x" != none ] || { screenshot "no-$1"; fail "no $1 button in the panel"; }
  xdotool mousemove "$x" "$y"
  sleep 0.3
  xdotool click 1
}
open_panel() { panel || click_until 10 panel click_dodi; }
# Chooses the item of the Sessions menu; the panel may close under it when another window takes the focus, so
# it tries again from the start.
choose() {
  local title="$1" try
  item_shown() { ask "item $title" "item" && [ "$REPLY" != "item none" ]; }
  for try in 1 2 3; do
    open_panel || continue
    ask "meter button sessions" "meter button" || continue
    read -r _ _ x y <<<"$REPLY"
    [ "$x" != none ] || continue
    xdotool mousemove "$x" "$y"
    sleep 0.3
    xdotool click 1
    wait_for 10 item_shown || continue
    read -r _ x y state <<<"$REPLY"
    [ "$state" = enabled ] || fail "'$title' is disabled"
    xdotool mousemove "$x" "$y"
    sleep 0.3
    xdotool click 1
    return 0
  done
  screenshot "no-item"
  fail "the sessions menu does not offer '$title'"
}

click_until 10 panel click_dodi || { screenshot no-panel; fail "a click on Dodi opened no usage panel"; }
wait_for 10 panel_says "estimate" || fail "the panel shows no estimate: $REPLY"
left=$(jq '[[100 - .snapshot.claude.usedPercent, 0] | max, 100] | min | round' "$ARTIFACTS/usage.json")
[[ "$REPLY" == "meter panel ${left}% left|"* ]] || fail "the panel shows '$REPLY', quillabode-usage ${left}% left"
sleep 0.5
screenshot panel-estimate

# The editor's session: "code" gets the folder and nothing else.
choose "Claude · shop — Done"
code_ran() { [ -s "$WORK/code-args" ]; }
wait_for 20 code_ran || { screenshot no-editor; fail "choosing the editor's session ran no code"; }
[ "$(cat "$WORK/code-args")" = "$(printf '1\n%s' "$WORK/projects/shop")" ] || fail "code got: $(cat "$WORK/code-args")"

# The terminal's session: its xterm comes to the front, not the other one.
xdotool windowactivate "$(window_named meter-b)" 2>/dev/null || true
panel_gone() { ask "meter panel" "meter panel" && [ "$REPLY" = "meter panel none" ]; }
wait_for 5 panel_gone || true
active_is() { [ "$(($(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //;s/,.*//')))" = "$(($1))" ]; }
choose "Claude · api — Needs You"
wait_for 20 active_is "$terminal" || { screenshot no-terminal; fail "the terminal's window was not activated: $(xprop -root _NET_ACTIVE_WINDOW)"; }
sleep 0.5
screenshot terminal-activated

# A session whose host is an application without a device: GNOME Terminal's identifier names no window
# class of its own, its desktop file does ("gnome-terminal", the program it starts). With a window of that
# class, the jump brings it forward; without one, the jump starts the program from the desktop file.
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Terminal\nExec=gnome-terminal --window\n' \
  >"$XDG_DATA_HOME/applications/org.gnome.Terminal.desktop"
cat >"$WORK/bin/gnome-terminal" <<SH
#!/bin/sh
pwd -P >"$WORK/terminal-folder"
printf '%s\n' "\$@" >"$WORK/terminal-args.tmp"
mv "$WORK/terminal-args.tmp" "$WORK/terminal-args"
SH
chmod 0755 "$WORK/bin/gnome-terminal"
xterm -name gnome-terminal -class Gnome-terminal -T meter-app -geometry "40x6+400+40" -e sleep 600 &
app_xterm=$!
pids+=("$app_xterm")
app_shown() { [ -n "$(window_named meter-app)" ]; }
app_gone() { [ -z "$(window_named meter-app)" ]; }
wait_for 30 app_shown || fail "no window for the application's stand-in"
app_window=$(window_named meter-app)
echo "{\"agent\":\"claude\",\"event\":\"done\",\"session_id\":\"gnom8901\",\"ts\":$((now - 20)),\"terminal_bundle_id\":\"org.gnome.Terminal\"}" >>"$events"
three_sessions() { meter && [ "${BASH_REMATCH[4]}" = 3 ]; }
wait_for 30 three_sessions || fail "the application's session was not listed: $REPLY"
xdotool windowactivate "$terminal" 2>/dev/null || true
wait_for 5 panel_gone || true
choose "Claude · gnom89 — Done"
wait_for 20 active_is "$app_window" || { screenshot no-application; fail "the application's window was not activated: $(xprop -root _NET_ACTIVE_WINDOW)"; }
sleep 0.5
screenshot application-activated
kill "$app_xterm" 2>/dev/null || true
wait_for 20 app_gone || fail "the application's stand-in did not close"
choose "Claude · gnom89 — Done"
wait_for 20 test -s "$WORK/terminal-args" || { screenshot no-launch; fail "the jump did not start the application from its desktop file"; }
[ "$(cat "$WORK/terminal-args")" = "--window" ] || fail "the application got: $(cat "$WORK/terminal-args")"
[ "$(cat "$WORK/terminal-folder")" = "$(cd "$HOME" && pwd -P)" ] ||
  fail "the application runs in $(cat "$WORK/terminal-folder"), not in the home folder"

# A session in a terminal (kitty, here a stand-in) whose windows are all closed: the terminal is started from
# its desktop file, in the folder the file names, as any other host.
mkdir -p "$WORK/terminal-folder-given"
printf '[Desktop Entry]\nType=Application\nName=Quill Terminal\nExec=quill-terminal --new\nPath=%s\n' \
  "$WORK/terminal-folder-given" >"$XDG_DATA_HOME/applications/net.kovidgoyal.kitty.desktop"
cat >"$WORK/bin/quill-terminal" <<SH
#!/bin/sh
{ pwd -P; printf '%s\n' "\$@"; } >"$WORK/quill-terminal.tmp"
mv "$WORK/quill-terminal.tmp" "$WORK/quill-terminal"
SH
chmod 0755 "$WORK/bin/quill-terminal"
echo "{\"agent\":\"claude\",\"event\":\"done\",\"session_id\":\"qterm123\",\"ts\":$(date +%s),\"cwd\":\"$WORK/projects/tools\",\"tty\":\"/dev/pts/4093\",\"terminal_bundle_id\":\"net.kovidgoyal.kitty\"}" >>"$events"
four_sessions() { meter && [ "${BASH_REMATCH[4]}" = 4 ]; }
wait_for 30 four_sessions || fail "the closed terminal's session was not listed: $REPLY"
choose "Claude · tools — Done"
wait_for 20 test -s "$WORK/quill-terminal" || { screenshot no-terminal-start; fail "the jump did not start the terminal that had no window"; }
[ "$(cat "$WORK/quill-terminal")" = "$(printf '%s\n--new' "$(cd "$WORK/terminal-folder-given" && pwd -P)")" ] ||
  fail "the terminal started as: $(cat "$WORK/quill-terminal")"

# A pipe where a desktop file is expected: the jump passes it over at once, later jumps still work, and the
# application still ends on TERM (checked at the end).
mkfifo "$XDG_DATA_HOME/applications/com.example.Stuck.desktop"
echo "{\"agent\":\"claude\",\"event\":\"done\",\"session_id\":\"fifo4242\",\"ts\":$(date +%s),\"terminal_bundle_id\":\"com.example.Stuck\"}" >>"$events"
five_sessions() { meter && [ "${BASH_REMATCH[4]}" = 5 ]; }
wait_for 30 five_sessions || fail "the session beside the pipe was not listed: $REPLY"
choose "Claude · fifo42 — Done"
sleep 1
xdotool windowactivate "$(window_named meter-b)" 2>/dev/null || true
wait_for 5 panel_gone || true
choose "Claude · api — Needs You"
wait_for 20 active_is "$terminal" || { screenshot stuck-jump; fail "after the pipe, a jump to the terminal did nothing: $(xprop -root _NET_ACTIVE_WINDOW)"; }

# A session in an xterm once all xterms are closed: Debian names xterm's desktop file debian-xterm.desktop, not
# after the identifier, and the jump finds it by its window class and starts a new xterm in the home folder.
if [ -f /usr/share/applications/debian-xterm.desktop ]; then
  # Closed by their processes: a window search may miss one the window manager has unmapped for a moment.
  kill "${xterm_pids[@]}" 2>/dev/null || true
  xterms_gone() { [ -z "$(xdotool search --class '^XTerm$' 2>/dev/null)" ]; }
  wait_for 20 xterms_gone || fail "the xterms did not close"
  echo "{\"agent\":\"claude\",\"event\":\"done\",\"session_id\":\"xterm987\",\"ts\":$(date +%s),\"cwd\":\"$WORK/projects/closed\",\"tty\":\"/dev/pts/4092\",\"terminal_bundle_id\":\"org.invisible-island.xterm\"}" >>"$events"
  six_sessions() { meter && [ "${BASH_REMATCH[4]}" = 6 ]; }
  wait_for 30 six_sessions || fail "the closed xterm's session was not listed: $REPLY"
  choose "Claude · closed — Done"
  xterm_back() { [ -n "$(xdotool search --onlyvisible --class '^XTerm$' 2>/dev/null)" ]; }
  wait_for 30 xterm_back || { screenshot no-xterm; fail "the jump started no xterm: $(grep -i 'forward' "$log" | tail -n 3)"; }
  sleep 1
  screenshot xterm-started
  started=$(xdotool search --onlyvisible --class '^XTerm$' | head -n1)
  started_pid=$(xdotool getwindowpid "$started" 2>/dev/null || true)
  [ -n "$started_pid" ] && pids+=("$started_pid")
  [ "$(readlink "/proc/$started_pid/cwd")" = "$(cd "$HOME" && pwd -P)" ] ||
    fail "the xterm runs in $(readlink "/proc/$started_pid/cwd"), not in the home folder"
  ! grep -q "session in org.invisible-island.xterm forward" "$log" || fail "the log says the xterm could not be brought forward"
fi

# Exact figures: the installed status-line script saves the rate limits and the next read shows them.
reset=$((now + 7200))
printf '{"model":{"display_name":"Opus"},"rate_limits":{"five_hour":{"used_percentage":23,"resets_at":%s},"seven_day":{"used_percentage":12.5,"resets_at":%s}}}' \
  "$reset" "$((now + 86400))" | sh "$HOME/.claude/scripts/quillabode-statusline.sh" >"$ARTIFACTS/statusline.out" ||
  fail "the status line failed"
[ -s "$XDG_DATA_HOME/Velvetmarbles/claude-rate-limits.json" ] || fail "the status line wrote no rate limits"
open_panel || fail "the usage panel did not open again"
click_button row0
wait_for 30 panel_says "77% left|Resets " || { screenshot no-exact; fail "the panel did not turn exact: $REPLY"; }
[[ "$REPLY" == *"week 13% used"* ]] || fail "the exact detail lacks the week: $REPLY"
[[ "$REPLY" == *"hint hidden"* ]] || fail "the connect hint shows with exact figures: $REPLY"
digits_exact() { meter && [ "${BASH_REMATCH[1]}" = " 77" ]; }
wait_for 15 digits_exact || fail "the digits do not follow the exact figures: $REPLY"
sleep 0.5
screenshot panel-exact

# Once more under a compositor.
xcompmgr >"$ARTIFACTS/xcompmgr.log" 2>&1 &
pids+=($!)
sleep 1
open_panel || fail "under the compositor the usage panel did not open"
wait_for 10 panel_says "77% left" || fail "under the compositor the panel shows: $REPLY"
sleep 0.5
screenshot panel-composited

exec 4>&-
# TERM ends it, also with a jump that once met a pipe.
kill -TERM "$APP_PID"
app_ended() { local state; state=$(ps -o stat= -p "$APP_PID" 2>/dev/null) || return 0; [[ "$state" == Z* ]]; }
wait_for 30 app_ended || fail "the application did not end on TERM: $(tail -n 20 "$log")"
APP_STATUS=0
wait "$APP_PID" || APP_STATUS=$?
[ "$APP_STATUS" = 0 ] || fail "the application exited with $APP_STATUS on TERM: $(tail -n 20 "$log")"
