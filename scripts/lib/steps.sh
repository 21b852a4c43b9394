# Times the steps of scripts/test and .ci/run. Sourced; each step is one line "name<TAB>seconds<TAB>note" in
# $STEPS_FILE, which is $STEP_TIMES when the caller names one (so .ci/run can print every step at its end).

steps_begin() {
  if [ -n "${STEP_TIMES:-}" ]; then
    STEPS_FILE="$STEP_TIMES"
  else
    STEPS_FILE="$(mktemp)"
    trap 'rm -f "$STEPS_FILE"' EXIT
  fi
  STEPS_FIRST_LINE=$(($(wc -l <"$STEPS_FILE") + 1))
}

step_start() {
  step_began="$EPOCHREALTIME"
}

# step_end NAME [NOTE]
step_end() {
  awk -v a="$step_began" -v b="$EPOCHREALTIME" -v name="$1" -v note="${2:-}" \
    'BEGIN { printf "%s\t%.0f\t%s\n", name, b - a, note }' >>"$STEPS_FILE"
}

# steps_build_note BUILD_FOLDER: where the build's time went, from ninja's log: the steps' own times summed for the
# test programs, the libraries and programs, and the benchmarks and fuzz targets. On N busy cores the build takes
# about their total over N.
steps_build_note() {
  awk -F '\t' '
    /^#/ { next }
    { last[$4] = $1 " " $2 " " $5 }
    END {
      for (output in last) {
        split(last[output], f, " ")
        # The outputs of one step share its times and hash: count the step once.
        if (seen[last[output]]++) continue
        seconds = (f[2] - f[1]) / 1000
        if (output ~ /^Tests\/CMakeFiles\/[A-Za-z]+Tests\.dir\// || output ~ /^Tests\/[A-Za-z]+Tests$/) tests += seconds
        else if (output ~ /^(Benchmarks|fuzz|Tests\/Fuzz)\//) other += seconds
        else libraries += seconds
      }
      printf "steps: test programs %.0f s, libraries and programs %.0f s, benchmarks and fuzz targets %.0f s",
        tests, libraries, other
    }' "$1/.ninja_log"
}

# steps_ctest BUILD_FOLDER CTEST_ARGUMENTS...: runs ctest, showing its output as it comes, and keeps that output
# with the time of each line in BUILD_FOLDER/ctest-times.log for steps_ctest_labels. Returns ctest's status.
steps_ctest() {
  local build="$1"
  shift
  local log="$build/ctest-times.log"
  local status=0
  rm -f "$log.new"
  set +e
  ctest --test-dir "$build" "$@" 2>&1 | while IFS= read -r line; do
    printf '%s\n' "$line"
    printf '%s %s\n' "$EPOCHREALTIME" "$line" >>"$log.new"
  done
  status="${PIPESTATUS[0]}"
  set -e
  mv -f "$log.new" "$log" 2>/dev/null || : >"$log"
  return "$status"
}

# steps_ctest_labels BUILD_FOLDER LABEL TITLE [LABEL TITLE]...: one step a label, from the last steps_ctest run:
# the span from its first test's start to its last test's end, with the number of tests and their summed time.
steps_ctest_labels() {
  local build="$1"
  shift
  while [ $# -ge 2 ]; do
    local label="$1" title="$2"
    shift 2
    ctest --test-dir "$build" -N -L "^${label}\$" | sed -n 's/^ *Test *#\([0-9]*\):.*/\1/p' >"$build/label-tests.txt"
    awk -v title="$title" '
      FNR == NR { wanted[$1] = 1; next }
      match($0, /Start +[0-9]+:/) {
        n = substr($0, RSTART + 6, RLENGTH - 7) + 0
        if (n in wanted) { if (first == "" || $1 < first) first = $1 }
        next
      }
      match($0, /Test +#[0-9]+:/) {
        n = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", n); n += 0
        if (!(n in wanted)) next
        if (last == "" || $1 > last) last = $1
        count++
        if (match($0, /[0-9.]+ sec$/)) sum += substr($0, RSTART, RLENGTH - 4)
        if ($0 !~ / Passed /) failed++
      }
      END {
        if (count == 0) exit
        note = sprintf("%d tests, %.0f s of test time", count, sum)
        if (failed) note = note sprintf(", %d not passed", failed)
        printf "%s\t%.0f\t%s\n", title, last - first, note
      }' "$build/label-tests.txt" "$build/ctest-times.log" >>"$STEPS_FILE"
    rm -f "$build/label-tests.txt"
  done
}

# Prints the steps timed since steps_begin, or with "all" every step in the file, and their total.
steps_print() {
  local from="$STEPS_FIRST_LINE"
  if [ "${1:-}" = all ]; then from=1; fi
  echo
  echo "step times on $(nproc) cores:"
  tail -n +"$from" "$STEPS_FILE" | awk -F '\t' '
    { printf "  %-22s %6d s  %5.1f min  %s\n", $1, $2, $2 / 60, $3 }'
}
