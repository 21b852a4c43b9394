# Every settings page at the desktop's default font shows its texts whole: the driven application walks
# the visible windows for a one-line label or a button narrower than its text, or a label cut with an
# ellipsis ("clipped"), on each page of the sidebar and on About. A screenshot of each page.
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing tools in $QUILLABODE_DESKTOP_TOOLS"
log="$ARTIFACTS/app.log"
defaults="$XDG_CONFIG_HOME/Quillabode/defaults.json"

settings_window() { xdotool search --onlyvisible --name '^Quillabode Settings$' 2>/dev/null | head -n1; }
has_window() { [ -n "$(settings_window)" ]; }
pane() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("collection.settingsPane.v2"))' "$defaults" 2>/dev/null; }
pane_is() { [ "$(pane)" = "$1" ]; }
pane_is_not() { [ "$(pane)" != "$1" ]; }
whole() { ask clipped "clipped " && [ "$REPLY" = "clipped none" ]; }
keys() { xdotool key --delay 60 "$@"; }

# check_page NAME: the page shows every text whole (asked again while it lays out).
check_page() {
  wait_for 5 whole || { screenshot "cut-$1"; fail "the $1 page cuts texts: ${REPLY#clipped }"; }
  screenshot "page-$1"
}

start_driven --library
wait_for 20 has_window || { screenshot failed-open; fail "--library opened no settings window"; }
window=$(settings_window)
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_for 5 pane_is zozed || fail "the window did not open on the focus light's page"

keys Home
wait_for 5 pane_is general || { screenshot failed-general; fail "the sidebar did not switch to General"; }
seen=0
erase_question() { xdotool search --onlyvisible --name '^Quillabode$' 2>/dev/null | head -n1; }
has_question() { [ -n "$(erase_question)" ]; }
while :; do
  current=$(pane)
  check_page "$current"
  if [ "$current" = verivu ]; then
    # The erase question shows its question whole in the box and a title the window frame shows whole.
    ask "press Erase…" "press" && [ "$REPLY" = pressed ] || fail "no Erase… on the ledger's page"
    wait_for 10 has_question || { screenshot failed-erase; fail "Erase… asked nothing"; }
    sleep 0.5
    wait_for 5 whole || { screenshot cut-erase; fail "the erase question cuts texts: ${REPLY#clipped }"; }
    screenshot erase-question
    question=$(erase_question)
    xdotool windowactivate --sync "$question" 2>/dev/null || true
    keys Escape
    wait_for 10 eval '! has_question' || fail "Escape left the erase question open"
    xdotool windowactivate --sync "$window" 2>/dev/null || true
  fi
  seen=$((seen + 1))
  [ "$seen" -lt 30 ] || fail "the sidebar never came to an end"
  keys Down
  # The last page keeps the sidebar where it is.
  wait_for 3 pane_is_not "$current" || break
done
[ "$seen" -ge 5 ] || fail "only $seen pages were visited"

# About: the button 30 above the window's bottom edge.
height=$(xdotool getwindowgeometry --shell "$window" | awk -F= '/^HEIGHT=/{print $2}')
xdotool mousemove --window "$window" 60 $((height - 30)) click 1
wait_for 5 pane_is about || { screenshot failed-about; fail "no About page"; }
check_page about

exec 4>&-
stop_app TERM
[ "$APP_STATUS" = 0 ] || fail "exit status $APP_STATUS"
echo "clipped texts: $seen pages and About show their texts whole"
