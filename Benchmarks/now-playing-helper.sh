#!/usr/bin/env bash
# What the dancer's now-playing helper costs while it streams: on a session bus of its own, first with no player,
# then with one mpv playing (its MPRIS plug-in), each for 30 s (NOW_PLAYING_SECONDS) starting 5 s
# (NOW_PLAYING_SETTLE_SECONDS) after the helper reported the change, so a player's start-up signals are left out. Prints the resident set (VmRSS), its proportional share (Pss, the shared libraries split among the
# processes that map them) and the wake-ups (voluntary and involuntary context switches) over the span.
#
#   Benchmarks/now-playing-helper.sh [path/to/quillabode-now-playing]
# Build the helper optimised first (cmake -B build-bench -DCMAKE_BUILD_TYPE=Release; cmake --build build-bench
# --target quillabode-now-playing); a sanitized test build measures the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

helper="$(realpath "${1:-build-bench/Sources/quillabode-now-playing}")"
[ -x "$helper" ] || {
  echo "no quillabode-now-playing at $helper" >&2
  exit 2
}
mpris=""
for candidate in /etc/mpv/scripts/mpris.so /usr/lib/mpv-mpris/mpris.so; do
  [ -f "$candidate" ] && mpris="$candidate" && break
done
[ -n "$mpris" ] && command -v mpv >/dev/null && command -v sox >/dev/null && command -v dbus-daemon >/dev/null || {
  echo "needs dbus-daemon, mpv with mpv-mpris and sox: run scripts/install-deps" >&2
  exit 2
}
seconds="${NOW_PLAYING_SECONDS:-30}"
settle="${NOW_PLAYING_SETTLE_SECONDS:-5}"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
export DBUS_SESSION_BUS_ADDRESS="${bus%%$'\n'*}"
pids+=("${bus##*$'\n'}")
sox -n --comment "TITLE=Tone" -r 8000 -c 1 "$work/tone.ogg" synth $((seconds * 3)) sine 440 vol 0.1

"$helper" stream >"$work/lines" &
helper_pid=$!
pids+=("$helper_pid")
field() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$helper_pid/$2"; }
switches() { echo $(($(field voluntary_ctxt_switches status) + $(field nonvoluntary_ctxt_switches status))); }
# Waits until the helper's lines hold the pattern: it has looked at the bus and gone back to sleep.
reported() {
  local tries=0
  until grep -q "$1" "$work/lines"; do
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || {
      echo "the helper did not report $1: $(tail -n 1 "$work/lines")" >&2
      exit 1
    }
    sleep 0.1
  done
}
measure() {
  local before after
  sleep "$settle"
  before="$(switches)"
  sleep "$seconds"
  after="$(switches)"
  printf '%-18s resident %6s kB  proportional %6s kB  wake-ups %3d in %s s\n' "$1" "$(field VmRSS status)" \
    "$(field Pss smaps_rollup)" $((after - before)) "$seconds"
}

reported '^null$'
measure "no player"
mpv --no-config --script="$mpris" --no-video --ao=null --really-quiet --idle=no --no-terminal "$work/tone.ogg" \
  >/dev/null 2>&1 &
pids+=($!)
reported '"playing":true'
measure "one mpv playing"
