# Characters stand on every workspace: with the focus light, the clock tower and the personal intern (with his
# power-up badge) on the desktop, a switch to another workspace finds all of them still shown, and so does a
# switch after they were hidden and shown again (the window manager forgets a withdrawn window's workspace).
source "$(dirname "$0")/lib.sh"

app="$QUILLABODE_DESKTOP_TOOLS/driven-quillabode"
[ -x "$app" ] || fail "missing $app"
log="$ARTIFACTS/app.log"
settings="$XDG_CONFIG_HOME/Quillabode/defaults.json"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'JSON'
{
  "collection.onScreen": ["zozed", "clock", "intern-orlek"],
  "collection.activeCharacter": "clock",
  "collection.tutorialCompleted.v1": true,
  "dedazud.clock.desktopAnchor": "{420, 120}",
  "dedazud.clock.desktopHeight": 240,
  "dedazud.intern-orlek.desktopAnchor": "{800, 120}"
}
JSON
# A stronger brain than the normal one, so his power-up badge shows.
echo '{"model": "opus"}' >"$XDG_CONFIG_HOME/Quillabode/com.orlekzevrin.velvetmarbles.intern.json"

windows=("Zozed companion" "Ziruru Vira companion" "Intern Orlek companion" "Intern Orlek power-up")
shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
all_shown() {
  local name
  for name in "${windows[@]}"; do shown "$name" || return 1; done
}
missing() {
  local name gone=()
  for name in "${windows[@]}"; do shown "$name" || gone+=("$name"); done
  echo "${gone[*]}"
}
on_workspace() { [ "$(xdotool get_desktop)" = "$1" ]; }
switch_to() {
  xdotool set_desktop "$1"
  wait_for 10 on_workspace "$1" || fail "the window manager did not switch to workspace $1"
}

[ "$(xdotool get_num_desktops)" -ge 3 ] || fail "the window manager offers fewer than three workspaces"

start_driven --mute-intern-for-testing
wait_for 60 all_shown || fail "not every character came out (missing: $(missing)): $(tail -n 20 "$log")"
screenshot workspace-0

switch_to 1
wait_for 10 all_shown || fail "after the switch to workspace 1 these are gone: $(missing)"
screenshot workspace-1

# Hidden and shown again on this workspace by the show/hide shortcut, then a switch to a third one.
ask state "visible " || fail "no answer to state"
xdotool key ctrl+alt+s
visible_is() { ask state "visible " && [ "$REPLY" = "visible $1" ]; }
wait_for 10 visible_is no || fail "the shortcut did not hide the characters: $REPLY"
wait_for 10 bash -c '! xdotool search --onlyvisible --name "^Ziruru Vira companion\$" >/dev/null 2>&1' ||
  fail "the clock tower did not go"
xdotool key ctrl+alt+s
wait_for 10 visible_is yes || fail "the shortcut did not show the characters again: $REPLY"
wait_for 20 all_shown || fail "not every character came back (missing: $(missing))"
switch_to 2
wait_for 10 all_shown || fail "after hiding, showing and a switch to workspace 2 these are gone: $(missing)"
screenshot workspace-2

switch_to 0
wait_for 10 all_shown || fail "back on workspace 0 these are gone: $(missing)"
stop_app TERM
echo "every workspace: ok"
