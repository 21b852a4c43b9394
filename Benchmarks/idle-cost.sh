#!/usr/bin/env bash
# What the running application costs while nothing happens: three characters on the desktop, no pointer
# movement, measured side by side with oneko on the same private X server. Reads /proc: CPU time
# (utime + stime of /proc/<pid>/stat), context switches of every thread (voluntary and not, from
# /proc/<pid>/task/*/status) as the count of wake-ups, and the resident set (VmRSS).
#
# Usage: Benchmarks/idle-cost.sh [QUILLABODE_BINARY]   (default: the optimised build-bench/Sources/quillabode)
# IDLE_SECONDS sets the measured span (default 60). Exits non-zero when a target is missed:
# CPU no higher than oneko's, at most 8 wake-ups a second, resident memory under 45 MB.
set -euo pipefail
cd "$(dirname "$0")/.."

binary="${1:-build-bench/Sources/quillabode}"
[ -x "$binary" ] || binary="$(find build-bench -name quillabode -type f -perm -u+x 2>/dev/null | head -n1)"
[ -n "$binary" ] && [ -x "$binary" ] || {
  echo "no quillabode binary: run scripts/benchmark first, or pass its path" >&2
  exit 2
}
oneko="$(command -v oneko || echo /usr/games/oneko)"
[ -x "$oneko" ] || {
  echo "oneko is missing: run scripts/install-deps" >&2
  exit 2
}
seconds="${IDLE_SECONDS:-60}"
settle="${IDLE_SETTLE_SECONDS:-5}"

source Tests/Desktop/private-desktop.sh
private_workspace quillabode-idle
private_home
mkdir -p "$XDG_CONFIG_HOME/Quillabode"
# Three characters standing still, the tutorial done: an ordinary quiet desktop.
cat >"$XDG_CONFIG_HOME/Quillabode/defaults.json" <<'JSON'
{
  "collection.onScreen": ["zozed", "clock", "verivu"],
  "collection.activeCharacter": "verivu",
  "collection.tutorialCompleted.v1": true,
  "dedazud.clock.desktopAnchor": "{420, 120}",
  "dedazud.verivu.desktopAnchor": "{860, 120}"
}
JSON

private_display 1440x900x24 "$work"

# The pointer rests away from both, over the bare desktop.
xdotool mousemove 700 450

"$binary" >"$work/app.log" 2>&1 &
app=$!
pids+=("$app")
"$oneko" >"$work/oneko.log" 2>&1 &
cat=$!
pids+=("$cat")
sleep "$settle"
for pid in "$app" "$cat"; do
  kill -0 "$pid" 2>/dev/null || {
    echo "a measured program has ended early" >&2
    cat "$work/app.log" >&2
    exit 1
  }
done

ticks="$(getconf CLK_TCK)"
# CPU ticks of the whole process (user + system), fields 14 and 15 after the command name.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
# Context switches of every thread.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {sum += $2} END {print sum + 0}'; }
resident_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
# Context switches per thread, "tid name count" a line, for IDLE_DETAIL=1.
thread_switches() {
  for task in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
      "$(awk '/ctxt_switches/ {sum += $2} END {print sum + 0}' "$task/status")"
  done
}

[ -n "${IDLE_DETAIL:-}" ] && thread_switches "$app" >"$work/threads0"
app_cpu0=$(cpu_ticks "$app") app_sw0=$(switches "$app")
cat_cpu0=$(cpu_ticks "$cat") cat_sw0=$(switches "$cat")
sleep "$seconds"
app_cpu1=$(cpu_ticks "$app") app_sw1=$(switches "$app")
cat_cpu1=$(cpu_ticks "$cat") cat_sw1=$(switches "$cat")
app_rss=$(resident_kb "$app")
cat_rss=$(resident_kb "$cat")
if [ -n "${IDLE_DETAIL:-}" ]; then
  thread_switches "$app" >"$work/threads1"
  echo "wake-ups a second per thread:"
  awk -v s="$seconds" 'NR == FNR {before[$1] = $3; next} {printf "  %-18s %6.2f\n", $2, ($3 - before[$1]) / s}' \
    "$work/threads0" "$work/threads1"
  echo "largest resident mappings (kB):"
  awk '/^[0-9a-f]+-[0-9a-f]+ / {name = ($6 == "" ? "[anonymous]" : $6)} /^Rss:/ {rss[name] += $2}
       END {for (n in rss) printf "  %8d %s\n", rss[n], n}' "/proc/$app/smaps" | sort -rn | head -n 25
fi

report() {
  awk -v name="$1" -v cpu="$2" -v sw="$3" -v rss="$4" -v ticks="$ticks" -v seconds="$seconds" 'BEGIN {
    printf "%-11s CPU %7.3f s (%5.2f %%)  wake-ups %6.2f /s  resident %6.1f MB\n",
      name, cpu / ticks, 100 * cpu / ticks / seconds, sw / seconds, rss / 1024 }'
}
echo "idle for $seconds s, three characters shown:"
report quillabode $((app_cpu1 - app_cpu0)) $((app_sw1 - app_sw0)) "$app_rss"
report oneko $((cat_cpu1 - cat_cpu0)) $((cat_sw1 - cat_sw0)) "$cat_rss"

failed=0
if [ $((app_cpu1 - app_cpu0)) -gt $((cat_cpu1 - cat_cpu0)) ]; then
  echo "MISSED: more CPU than oneko"
  failed=1
fi
if awk -v sw=$((app_sw1 - app_sw0)) -v s="$seconds" 'BEGIN { exit !(sw / s > 8) }'; then
  echo "MISSED: more than 8 wake-ups a second"
  failed=1
fi
if [ "$app_rss" -ge $((45 * 1024)) ]; then
  echo "MISSED: resident memory not under 45 MB"
  failed=1
fi
[ "$failed" = 0 ] && echo "idle cost: ok"
exit "$failed"
