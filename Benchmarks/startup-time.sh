#!/usr/bin/env bash
# Time from exec to the first window mapped, the application against xterm on the same private X server, in
# alternating runs so that both see the same machine: one character (zozed), then three (zozed, clock, verivu),
# each on a fresh home with a session bus. Prints every run and the medians.
#
# Usage: Benchmarks/startup-time.sh [QUILLABODE_BINARY]   (default: the optimised build-bench/Sources/quillabode)
# STARTUP_RUNS sets the runs of each (default 5). Exits non-zero when a median is above 1.5 × xterm's.
set -euo pipefail
cd "$(dirname "$0")/.."

source Benchmarks/bench-desktop.sh
find_binary "${1:-}"
command -v xterm >/dev/null || {
  echo "xterm is missing: run scripts/install-deps" >&2
  exit 2
}
runs="${STARTUP_RUNS:-5}"

source Tests/Desktop/private-desktop.sh
private_workspace quillabode-startup
# The stopwatch: starts the program and waits for its first mapped window.
cc -O2 -o "$work/first-map" Benchmarks/tools/first-map.c -lxcb
private_home
private_display 1440x900x24 "$work"
xdotool mousemove 1400 850

# Prints the milliseconds to the first window of the command, and ends the program.
timed() {
  local result ms pid
  result="$("$work/first-map" "$@")" || {
    echo "no window within 30 s: $*" >&2
    return 1
  }
  read -r ms pid <<<"$result"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # Let the window manager forget the window before the next run.
  sleep 0.5
  echo "$ms"
}
settings_for() {
  rm -rf "$XDG_CONFIG_HOME/Quillabode" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  write_settings "$@"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "start-up to the first window mapped, $runs runs each, on $(nproc) cores at load $(cut -d' ' -f1-3 /proc/loadavg):"
failed=0
for set in "zozed" "zozed clock verivu"; do
  app_times=() xterm_times=()
  # One run unmeasured of each, so that both start from a warm file cache.
  settings_for $set
  timed "$binary" >/dev/null
  timed xterm >/dev/null
  for _ in $(seq "$runs"); do
    xterm_times+=("$(timed xterm)")
    settings_for $set
    app_times+=("$(timed "$binary")")
  done
  app_median="$(printf '%s\n' "${app_times[@]}" | median)"
  xterm_median="$(printf '%s\n' "${xterm_times[@]}" | median)"
  printf '%-30s %s ms (median %s)\n' "quillabode: $set" "${app_times[*]}" "$app_median"
  printf '%-30s %s ms (median %s)\n' "  xterm beside it" "${xterm_times[*]}" "$xterm_median"
  if awk -v a="$app_median" -v x="$xterm_median" 'BEGIN { exit !(a > 1.5 * x) }'; then
    echo "  MISSED: above 1.5 × xterm's"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "start-up: ok"
exit "$failed"
