#!/usr/bin/env bash
# The README's run command as a newcomer runs it: scripts/run installs what is missing, builds build-release
# (Release, every source compiled alone on its own includes) and starts Quillabode. Here it runs on a private X
# server with openbox and a fresh home: Zozed must come out drawn, and Ctrl+C (SIGINT, as in the terminal that
# runs it) must end the program with status 0.
# RUN_BUILD_IDLE=1 (.ci/run, beside the tests) builds at idle priority (chrt -i 0), so the build takes only the
# processor time other work leaves; the desktop and the program run at the normal one, since a program held back by
# other work is not what a user sees.
# ARTIFACTS (default build-release/run-command-check) keeps scripts/run's output and the screenshots.
# RUN_TIMES=<file> appends the build's and the start's times there, one "name<TAB>seconds<TAB>note" a line.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
artifacts="${ARTIFACTS:-$root/build-release/run-command-check}"
rm -rf "$artifacts"
mkdir -p "$artifacts"
log="$artifacts/run.log"

source "$root/Tests/Desktop/private-desktop.sh"
private_workspace quillabode-run-command
private_home
private_display 1440x900x24 "$artifacts"

fail() {
  echo "FAIL: $*" >&2
  echo "--- the last lines of scripts/run's output ($log):" >&2
  tail -n 40 "$log" >&2 || true
  exit 1
}
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }
record() {
  if [ -n "${RUN_TIMES:-}" ]; then printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$RUN_TIMES"; fi
  printf '%s: %s s, %s\n' "$1" "$2" "$3"
}

idle=()
if [ "${RUN_BUILD_IDLE:-0}" = 1 ]; then idle=(chrt -i 0); fi

began="$EPOCHREALTIME"
"${idle[@]}" scripts/run >"$log" 2>&1 &
run=$!
pids+=("$run")

# The build ends with the line that says the program starts; a failed build ends scripts/run first.
deadline=$((SECONDS + 90 * 60))
until grep -q '^Starting Quillabode\.' "$log"; do
  kill -0 "$run" 2>/dev/null || fail "scripts/run ended before starting Quillabode"
  [ "$SECONDS" -lt "$deadline" ] || fail "the build did not end within 90 minutes"
  sleep 1
done
built="$EPOCHREALTIME"
if [ "${#idle[@]}" -gt 0 ] && ! chrt -a -o -p 0 "$run"; then
  echo "note: the program could not be given the normal priority; it starts at the idle one" >&2
fi
steps=$(sed -n 's/.*step \([0-9]*\) of \([0-9]*\).*/\2/p' "$log" | tail -n1)
[ -n "$steps" ] || fail "scripts/run showed no build steps (was build-release built already?)"
grep -E '^[^ ]+:[0-9]+(:[0-9]+)?: (error|warning|fatal error):' "$log" >&2 && fail "the compiler warned or failed"
record "release build" "$(elapsed "$began" "$built")" "scripts/run in build-release: $steps steps"

zozed() { xdotool search --onlyvisible --name '^Zozed companion$' 2>/dev/null | head -n1; }
deadline=$((SECONDS + 300))
until [ -n "$(zozed)" ]; do
  kill -0 "$run" 2>/dev/null || fail "Quillabode ended before Zozed came out"
  [ "$SECONDS" -lt "$deadline" ] || fail "Zozed did not come out within 5 minutes of the start"
  sleep 0.2
done
shown="$EPOCHREALTIME"
# Mapped is not yet drawn: the picture must show him, not an empty window.
drawn() {
  import -window "$(zozed)" "$artifacts/zozed.png" 2>/dev/null &&
    awk -v spread="$(convert "$artifacts/zozed.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)" \
      'BEGIN { exit !(spread > 0.05) }'
}
deadline=$((SECONDS + 60))
until drawn; do
  [ "$SECONDS" -lt "$deadline" ] || fail "Zozed's window stayed empty (see $artifacts/zozed.png)"
  sleep 0.5
done
import -window root "$artifacts/desktop.png"

kill -INT "$run"
quit_began="$EPOCHREALTIME"
status=0
wait "$run" || status=$?
[ "$status" = 0 ] || fail "Quillabode ended with status $status after Ctrl+C"
grep -i -E 'sanitizer|segmentation|aborted|terminate called' "$log" >&2 && fail "Quillabode's output shows a crash"
record "first start" "$(elapsed "$built" "$shown")" \
  "to Zozed on the screen; quit on Ctrl+C with status 0 in $(elapsed "$quit_began" "$EPOCHREALTIME") s"
echo "run command: ok (screenshots in $artifacts)"
