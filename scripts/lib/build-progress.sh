# shellcheck shell=bash
# Shows a build's progress as a count of steps. Sourced by scripts/run.

# build_progress TERMINAL: reads ninja's output (NINJA_STATUS="[%f/%t] ") on standard input and shows each step
# as it happens: on a terminal (TERMINAL 1) one line rewritten in place, elsewhere a line every tenth of the way.
# Every other line (a warning, an error) is shown as it comes. Read line by line by the shell itself: awk as
# Debian installs it (mawk) reads a pipe in blocks, and showed nothing for a minute and then twenty steps at once.
build_progress() {
  local terminal="$1" line step total percent next=0 shown=0
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\]\  ]]; then
      step=$((10#${BASH_REMATCH[1]}))
      total=$((10#${BASH_REMATCH[2]}))
      # None finished yet: nothing to show.
      if ((step == 0 || total == 0)); then continue; fi
      percent=$((100 * step / total))
      if [ "$terminal" = 1 ]; then
        printf '\r  step %d of %d (%d %%)' "$step" "$total" "$percent"
        shown=1
      elif ((percent >= next || step == total)); then
        printf '  step %d of %d (%d %%)\n' "$step" "$total" "$percent"
        next=$((percent - percent % 10 + 10))
      fi
      continue
    fi
    [[ "$line" == "ninja: no work to do"* ]] && continue
    if [ "$shown" = 1 ]; then
      printf '\n'
      shown=0
    fi
    printf '%s\n' "$line"
  done
  if [ "$shown" = 1 ]; then printf '\n'; fi
}
