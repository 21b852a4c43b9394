# Global hot keys through the X11 backing: a registered combination fires from anywhere, also with
# Num Lock or Caps Lock on; while another client holds a combination, registering it is refused at
# once, earlier registrations keep working, and a refused registration leaves no partial grab behind.
source "$(dirname "$0")/lib.sh"

probe="$QUILLABODE_DESKTOP_TOOLS/hotkey-probe"
[ -x "$probe" ] || fail "no hotkey-probe in $QUILLABODE_DESKTOP_TOOLS"
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done' EXIT

# Starts a probe with the given arguments, its output in $ARTIFACTS/NAME.out; waits until it is ready.
start_probe() {
  local name="$1"
  shift
  "$probe" "$@" >"$ARTIFACTS/$name.out" 2>"$ARTIFACTS/$name.err" &
  pids+=($!)
  eval "${name}_pid=$!"
  wait_for 10 grep -qx ready "$ARTIFACTS/$name.out" || fail "$name did not get ready: $(cat "$ARTIFACTS/$name.err")"
}

# count NAME LINE: how many times the probe printed the line.
count() { grep -cx "$2" "$ARTIFACTS/$1.out" || true; }
# printed NAME LINE WANTED: the probe printed the line at least that often (counted afresh on every try).
printed() { [ "$(count "$1" "$2")" -ge "$3" ]; }

expect_count() {
  local name="$1" line="$2" wanted="$3"
  wait_for 15 printed "$name" "$line" "$wanted" || true
  sleep 0.3  # a press delivered twice would show up by now
  local got
  got="$(count "$name" "$line")"
  [ "$got" = "$wanted" ] || fail "$name printed '$line' $got times, expected $wanted ($4)"
}

control_option=6144   # the stored Control + Option bits
s=1 d=2

# 1. Control-Option-S fires; once per press, also when held long enough to repeat.
start_probe first "1:$s:$control_option"
grep -qx "registered 1" "$ARTIFACTS/first.out" || fail "Control-Option-S was not registered"
xdotool key ctrl+alt+s
expect_count first "pressed 1" 1 "plain press"
xdotool keydown ctrl+alt+s; sleep 1; xdotool keyup ctrl+alt+s
expect_count first "pressed 1" 2 "held key"

# 2. With Num Lock on, and with Caps Lock on.
xdotool key Num_Lock
xdotool key ctrl+alt+s
expect_count first "pressed 1" 3 "Num Lock on"
xdotool key Num_Lock
xdotool key Caps_Lock
xdotool key ctrl+alt+s
expect_count first "pressed 1" 4 "Caps Lock on"
xdotool key Caps_Lock

# 3. A second client: its own key works; the key the first one holds is refused at once.
start_probe second "2:$d:$control_option" "1:$s:$control_option"
grep -qx "registered 2" "$ARTIFACTS/second.out" || fail "Control-Option-D was not registered"
grep -qx "refused 1" "$ARTIFACTS/second.out" || fail "Control-Option-S was not refused while held elsewhere"
xdotool key ctrl+alt+d
expect_count second "pressed 2" 1 "the earlier registration keeps working"
xdotool key ctrl+alt+s
expect_count first "pressed 1" 5 "the holder keeps its key"
expect_count second "pressed 1" 0 "the refused key never fires"
kill "$first_pid" "$second_pid"

# 4. A client holding only the Num Lock variant: the registration is refused and the variants that
# did succeed are released again, so once the holder is gone another client gets the key.
start_probe holder --hold-variant "$s" "$control_option"
grep -qx held "$ARTIFACTS/holder.out" || fail "could not hold the Num Lock variant"
start_probe refused "1:$s:$control_option"
grep -qx "refused 1" "$ARTIFACTS/refused.out" || fail "a partly held combination was not refused"
kill "$holder_pid"
wait "$holder_pid" 2>/dev/null || true
start_probe third "1:$s:$control_option"
grep -qx "registered 1" "$ARTIFACTS/third.out" || fail "the refused client kept part of the grab"
xdotool key ctrl+alt+s
expect_count third "pressed 1" 1 "after the partial refusal"
expect_count refused "pressed 1" 0 "the refused client"

echo "hot keys: ok"
