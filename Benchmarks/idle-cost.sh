#!/usr/bin/env bash
# What the running application costs while nothing happens, side by side with oneko on the same private X server:
# each character alone on a fresh desktop (the calendar assistant with its welcome bubble open, as a first start
# shows it), then the heaviest three together. Reads /proc for the application and every process under it (the
# now-playing helper, for one): CPU time (the scheduler's run time of every thread, /proc/<pid>/task/*/schedstat,
# in nanoseconds: the 10 ms clock ticks of /proc/<pid>/stat are too coarse for a process that is nearly idle),
# context switches of every thread (voluntary and not) as the count of wake-ups, and the resident set (VmRSS).
# A thread that ends during the span takes its share with it.
#
# Usage: Benchmarks/idle-cost.sh [QUILLABODE_BINARY]   (default: the optimised build-bench/Sources/quillabode)
# IDLE_SECONDS sets each measured span (default 30), IDLE_CHARACTERS the characters measured alone (default all),
# IDLE_TOGETHER the set measured together; either set empty measures none. IDLE_DETAIL=1 adds wake-ups per thread
# and the largest mappings.
# Exits non-zero when a target is missed: no character above one oneko's CPU (the characters measured together
# run beside as many onekos, one for each), and three characters under 55 MB resident.
set -euo pipefail
cd "$(dirname "$0")/.."

source Benchmarks/bench-desktop.sh
find_binary "${1:-}"
oneko="$(command -v oneko || echo /usr/games/oneko)"
[ -x "$oneko" ] || {
  echo "oneko is missing: run scripts/install-deps" >&2
  exit 2
}
seconds="${IDLE_SECONDS:-30}"
settle="${IDLE_SETTLE_SECONDS:-5}"
alone="${IDLE_CHARACTERS-zozed vida clock verivu snake dodi devwatch intern intern-orlek zeredo}"
together="${IDLE_TOGETHER-intern zeredo intern-orlek}"

# The process and every process under it, one id a line.
tree() {
  local queue=("$1") pid
  while [ ${#queue[@]} -gt 0 ]; do
    pid="${queue[0]}"
    queue=("${queue[@]:1}")
    [ -d "/proc/$pid" ] || continue
    echo "$pid"
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do queue+=("$child"); done
  done
}
# CPU nanoseconds of the tree: the run time of every live thread of every process in it.
cpu_ns() {
  local pid
  for pid in $(tree "$1"); do cat /proc/"$pid"/task/*/schedstat 2>/dev/null; done | awk '{sum += $1} END {printf "%d\n", sum}'
}
switches() {
  local pid
  for pid in $(tree "$1"); do cat /proc/"$pid"/task/*/status 2>/dev/null; done |
    awk '/ctxt_switches/ {sum += $2} END {print sum + 0}'
}
resident_kb() {
  local pid
  for pid in $(tree "$1"); do cat "/proc/$pid/status" 2>/dev/null; done | awk '/^VmRSS/ {sum += $2} END {print sum + 0}'
}
# The sum of one measure over several processes: cats_sum MEASURE PID...
cats_sum() {
  local measure="$1" total=0 pid
  shift
  for pid in "$@"; do total=$((total + $("$measure" "$pid"))); done
  echo "$total"
}
report() {
  awk -v name="$1" -v cpu="$2" -v sw="$3" -v rss="$4" -v seconds="$seconds" -v processes="$5" 'BEGIN {
    printf "%-34s CPU %6.3f s (%5.3f %%)  wake-ups %6.2f /s  resident %6.1f MB  (%d process%s)\n",
      name, cpu / 1e9, 100 * cpu / 1e9 / seconds, sw / seconds, rss / 1024, processes, processes == 1 ? "" : "es" }'
}

# One fresh desktop: the characters in $1 on screen, the application and one oneko for each character measured
# over the same span. Prints the two rows and returns 1 when the application used more CPU than the onekos.
measure() (
  local characters="$1"
  source Tests/Desktop/private-desktop.sh
  private_workspace quillabode-idle
  private_home
  write_settings $characters
  private_display 1440x900x24 "$work"
  # The pointer rests away from every character, over the bare desktop.
  xdotool mousemove 1400 850
  "$binary" >"$work/app.log" 2>&1 &
  local app=$!
  pids+=("$app")
  local cats=() _
  for _ in $characters; do
    "$oneko" >>"$work/oneko.log" 2>&1 &
    cats+=($!)
    pids+=($!)
  done
  sleep "$settle"
  for pid in "$app" "${cats[@]}"; do
    kill -0 "$pid" 2>/dev/null || {
      echo "a measured program has ended early" >&2
      cat "$work/app.log" >&2
      return 2
    }
  done
  local thread_list=""
  if [ -n "${IDLE_DETAIL:-}" ]; then
    for task in /proc/"$app"/task/*; do
      printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
        "$(awk '/ctxt_switches/ {sum += $2} END {print sum + 0}' "$task/status")"
    done >"$work/threads0"
  fi
  local app_cpu0 app_sw0 cat_cpu0 cat_sw0 app_cpu1 app_sw1 cat_cpu1 cat_sw1
  app_cpu0=$(cpu_ns "$app") app_sw0=$(switches "$app")
  cat_cpu0=$(cats_sum cpu_ns "${cats[@]}") cat_sw0=$(cats_sum switches "${cats[@]}")
  sleep "$seconds"
  app_cpu1=$(cpu_ns "$app") app_sw1=$(switches "$app")
  cat_cpu1=$(cats_sum cpu_ns "${cats[@]}") cat_sw1=$(cats_sum switches "${cats[@]}")
  report "quillabode: $characters" $((app_cpu1 - app_cpu0)) $((app_sw1 - app_sw0)) "$(resident_kb "$app")" \
    "$(tree "$app" | wc -l)"
  local label="  oneko beside it"
  [ ${#cats[@]} -gt 1 ] && label="  ${#cats[@]} onekos beside them"
  report "$label" $((cat_cpu1 - cat_cpu0)) $((cat_sw1 - cat_sw0)) "$(cats_sum resident_kb "${cats[@]}")" \
    ${#cats[@]}
  if [ -n "${IDLE_DETAIL:-}" ]; then
    for task in /proc/"$app"/task/*; do
      printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
        "$(awk '/ctxt_switches/ {sum += $2} END {print sum + 0}' "$task/status")"
    done >"$work/threads1"
    echo "  wake-ups a second per thread:"
    awk -v s="$seconds" 'NR == FNR {before[$1] = $3; next} {printf "    %-18s %6.2f\n", $2, ($3 - before[$1]) / s}' \
      "$work/threads0" "$work/threads1"
    echo "  largest resident mappings (kB):"
    awk '/^[0-9a-f]+-[0-9a-f]+ / {name = ($6 == "" ? "[anonymous]" : $6)} /^Rss:/ {rss[name] += $2}
         END {for (n in rss) printf "    %8d %s\n", rss[n], n}' "/proc/$app/smaps" | sort -rn | head -n 25
  fi
  local missed=0
  if [ $((app_cpu1 - app_cpu0)) -gt $((cat_cpu1 - cat_cpu0)) ]; then
    echo "  MISSED: more CPU than $([ ${#cats[@]} -gt 1 ] && echo "${#cats[@]} onekos" || echo oneko)"
    missed=1
  fi
  if [ "$(wc -w <<<"$characters")" -ge 3 ] && [ "$(resident_kb "$app")" -ge $((55 * 1024)) ]; then
    echo "  MISSED: three characters not under 55 MB resident"
    missed=1
  fi
  return "$missed"
)

echo "idle for $seconds s after $settle s, on $(nproc) cores at load $(cut -d' ' -f1-3 /proc/loadavg):"
failed=0
for id in $alone; do measure "$id" || failed=1; done
[ -n "$together" ] && { measure "$together" || failed=1; }
[ "$failed" = 0 ] && echo "idle cost: ok"
exit "$failed"
