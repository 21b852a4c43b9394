#!/usr/bin/env bash
# The meter's usage reader against ccusage 20.0.24 on the same generated log tree (1,250 MiB by default), both
# pinned to core 0: the first full read by each (wall time and peak resident memory, best of three warm runs)
# with the token totals of each beside the generator's exact ones, the same read in one refresh, and the
# reader's refresh benchmarks (a refresh after three appended lines over the same tree, and one with nothing
# changed over 5,000 logs, best of five).
#
# Usage: Benchmarks/dodi-usage-side-by-side.sh
#   DODI_TREE_MIB  size of the generated tree (default 1250)
#   DODI_SCRATCH   where the tree and ccusage are kept between runs (default $TMPDIR/quillabode-usage-bench)
# Targets: the application's way at least 3 times as fast as ccusage and at most 64 MB resident, the one-refresh
# read at least 5 times as fast, totals equal to the generator's, a refresh with nothing changed over 5,000 logs
# in at most 5 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
size="${DODI_TREE_MIB:-1250}"
scratch="${DODI_SCRATCH:-${TMPDIR:-/tmp}/quillabode-usage-bench}"
home="$scratch/home-$size"
mkdir -p "$scratch"

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLABODE_TESTS=ON >/dev/null
cmake --build build-bench --target quillabode-usage DodiUsageBenchmark -j "${JOBS:-3}" >/dev/null
ours="build-bench/Sources/quillabode-usage"

if [ ! -f "$home/totals.json" ]; then
  echo "generating a ${size} MiB tree in $home" >&2
  rm -rf "$home"
  mkdir -p "$home/.claude"
  python3 tools/make-agent-logs.py "$home/.claude" "$size" > "$home/totals.tmp"
  mv "$home/totals.tmp" "$home/totals.json"
fi
ccusage="$scratch/ccusage/node_modules/.bin/ccusage"
if [ ! -x "$ccusage" ]; then
  mkdir -p "$scratch/ccusage"
  (cd "$scratch/ccusage" && npm i --no-audit --no-fund --silent ccusage@20.0.24 >/dev/null)
fi

# Both read from the page cache: the logs are read once before anything is measured.
find "$home/.claude/projects" -name '*.jsonl' -exec cat {} + > /dev/null

# run NAME OUTPUT COMMAND...: best of three runs, as "seconds kilobytes user-seconds system-seconds" in
# $scratch/NAME.best. The processor time (user + system) is the fairer figure on a busy machine.
run() {
  local name="$1" output="$2"
  shift 2
  : > "$scratch/$name.runs"
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %M %U %S' -o "$scratch/$name.time" taskset -c 0 "$@" > "$output"
    cat "$scratch/$name.time" >> "$scratch/$name.runs"
  done
  sort -n "$scratch/$name.runs" | head -n1 > "$scratch/$name.best"
}

run ours "$scratch/ours.json" "$ours" "$home" --all-records --now 2026-03-01T00:00:00Z --time-zone UTC
# The same read in one refresh, without the application's 8 MiB budget: the reader's own speed.
run onepass "$scratch/onepass.json" "$ours" "$home" --all-records --now 2026-03-01T00:00:00Z --time-zone UTC \
  --scan-bytes 1000000000000
CLAUDE_CONFIG_DIR="$home/.claude" run ccusage "$scratch/ccusage.json" "$ccusage" daily --json --offline

# The refresh benchmarks: over the same tree after three appended lines, and with nothing changed over the
# benchmark's own 5,000 logs, watched (five repetitions, the best counted) and, for comparison, unwatched.
DODI_BENCH_HOME="$home" taskset -c 0 build-bench/Benchmarks/DodiUsageBenchmark \
  --benchmark_filter='Refresh' --benchmark_counters_tabular=true --benchmark_repetitions=5 \
  --benchmark_out="$scratch/refresh.json" --benchmark_out_format=json

python3 - "$home/totals.json" "$scratch/ours.json" "$scratch/ours.best" "$scratch/ccusage.json" "$scratch/ccusage.best" \
  "$scratch/onepass.json" "$scratch/onepass.best" "$scratch/refresh.json" <<'PY'
import json, sys
exact = json.load(open(sys.argv[1]))
ours = json.load(open(sys.argv[2]))["totals"]
ours_time, ours_kb, ours_u, ours_s = map(float, open(sys.argv[3]).read().split())
cc = json.load(open(sys.argv[4])).get("totals", {})
cc_time, cc_kb, cc_u, cc_s = map(float, open(sys.argv[5]).read().split())
rows = [("input", "input", "input", "inputTokens"), ("output", "output", "output", "outputTokens"),
        ("cache creation", "cc", "cacheCreation", "cacheCreationTokens"),
        ("cache read", "cr", "cacheRead", "cacheReadTokens")]
print(f"tree: {exact['bytes'] / 2**20:.0f} MiB in {exact['files']} files, {exact['responses']} responses")
print(f"{'':16}{'exact':>16}{'quillabode-usage':>18}{'ccusage':>16}")
ok = True
for label, e, o, c in rows:
    ok = ok and ours[o] == exact[e]
    print(f"{label:16}{exact[e]:>16}{ours[o]:>18}{cc.get(c, 'n/a'):>16}")
one = json.load(open(sys.argv[6]))
one_time, one_kb, one_u, one_s = map(float, open(sys.argv[7]).read().split())
ok = ok and one["totals"] == ours
print(f"{'records':16}{exact['responses']:>16}{ours['records']:>18}")
print(f"{'refreshes':16}{'':>16}{json.load(open(sys.argv[2]))['refreshes']:>18}")
print(f"{'seconds':16}{'':>16}{ours_time:>18.2f}{cc_time:>16.2f}")
print(f"{'cpu seconds':16}{'':>16}{ours_u + ours_s:>18.2f}{cc_u + cc_s:>16.2f}")
print(f"{'resident MB':16}{'':>16}{ours_kb / 1024:>18.1f}{cc_kb / 1024:>16.1f}")
speedup = cc_time / ours_time if ours_time else float('inf')
cpu_speedup = (cc_u + cc_s) / (ours_u + ours_s) if ours_u + ours_s else float('inf')
one_speedup = cc_time / one_time if one_time else float('inf')
print(f"in one refresh (no 8 MiB budget): {one_time:.2f} s ({one_u + one_s:.2f} s cpu), {one_kb / 1024:.1f} MB, "
      f"{one_speedup:.1f}x as fast as ccusage")
print(f"ours is {speedup:.1f}x as fast ({cpu_speedup:.1f}x in processor time); totals {'exact' if ok else 'DIFFER'}")
quiet = [b for b in json.load(open(sys.argv[8]))["benchmarks"]
         if b["name"].startswith("BM_DodiRefreshNothingChanged/") and b.get("run_type") == "iteration"]
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
quiet_ms = min(b["real_time"] * unit[b["time_unit"]] for b in quiet) if quiet else float('inf')
print(f"a refresh with nothing changed over 5,000 logs: {quiet_ms:.2f} ms (best of {len(quiet)})")
checks = [("application's way at least 3x as fast", speedup >= 3),
          ("application's way at most 64 MB", ours_kb / 1024 <= 64),
          ("one refresh at least 5x as fast", one_speedup >= 5),
          ("totals exact", ok),
          ("nothing changed at most 5 ms", quiet_ms <= 5)]
for label, met in checks:
    print(f"  {'met   ' if met else 'MISSED'} {label}")
print("targets met" if all(met for _, met in checks) else "TARGETS MISSED")
PY
