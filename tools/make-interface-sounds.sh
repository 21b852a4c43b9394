#!/usr/bin/env bash
# Synthesises the interface sounds into Resources/ with sox: soft sine notes with a quick attack and
# a bell-like tail. Output is 48 kHz mono 16-bit without dither, so the same sox makes the same files.
# Usage: tools/make-interface-sounds.sh [output-folder]
set -euo pipefail
out="${1:-$(cd "$(dirname "$0")/.." && pwd)/Resources}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rate=48000
count=0

# note START LENGTH FREQUENCY GAIN [OVERTONE]: one soft note, written to a new part file.
# The fundamental carries a quiet octave (or the given overtone ratio) for warmth; the tail fades
# logarithmically, which sounds like a struck bar rather than a switched tone.
note() {
  local start="$1" length="$2" frequency="$3" gain="$4" overtone="${5:-2}"
  count=$((count + 1))
  local upper
  upper="$(awk -v f="$frequency" -v r="$overtone" 'BEGIN { printf "%.3f", f * r }')"
  sox -D -n -r "$rate" -c 1 -b 32 -e floating-point "$work/a.wav" synth "$length" sine "$frequency"
  sox -D -n -r "$rate" -c 1 -b 32 -e floating-point "$work/b.wav" synth "$length" sine "$upper"
  sox -D -m -v 0.85 "$work/a.wav" -v 0.15 "$work/b.wav" "$work/part-$count.wav" \
    fade l 0.004 "$length" "$(awk -v l="$length" 'BEGIN { printf "%.3f", l - 0.004 }')" \
    vol "$gain" pad "$start" 0
}

# sweep START LENGTH FROM TO GAIN: one gliding tone.
sweep() {
  local start="$1" length="$2" from="$3" to="$4" gain="$5"
  count=$((count + 1))
  sox -D -n -r "$rate" -c 1 -b 32 -e floating-point "$work/part-$count.wav" synth "$length" sine "$from:$to" \
    fade q 0.004 "$length" "$(awk -v l="$length" 'BEGIN { printf "%.3f", l * 0.6 }')" vol "$gain" pad "$start" 0
}

# finish NAME PEAK_DB: mixes the parts into NAME.wav with its peak at the given level, and starts over.
finish() {
  local name="$1" peak="$2" inputs=()
  for ((i = 1; i <= count; i++)); do inputs+=(-v 0.4 "$work/part-$i.wav"); done
  if [ "$count" -gt 1 ]; then
    sox -D -m "${inputs[@]}" "$work/mix.wav"
  else
    cp "$work/part-1.wav" "$work/mix.wav"
  fi
  sox -D "$work/mix.wav" -r "$rate" -c 1 -b 16 -e signed-integer "$out/$name.wav" norm "$peak"
  rm -f "$work"/part-*.wav
  count=0
}

# A character leaves and another comes: two quick notes, a fifth apart.
note 0 0.11 784 1
note 0.05 0.12 1175 0.8
finish interface-swap -6

# Something starts or comes back: three rising notes of a major chord.
note 0 0.10 523.25 1
note 0.045 0.10 659.25 0.9
note 0.09 0.13 783.99 0.85
finish interface-rise -6

# Something pauses: two falling notes.
note 0 0.10 783.99 1
note 0.06 0.14 587.33 0.9
finish interface-pause -6

# Something ends, hides or closes: a short downward glide with a soft low note under it.
sweep 0 0.12 760 430 1
note 0 0.12 380 0.35
finish interface-close -7

# Something opens: a quick upward glide.
sweep 0 0.09 620 1040 1
note 0.03 0.09 1046.5 0.4
finish interface-open -7

# A focus period is done: a rising arpeggio that rings out.
note 0 0.40 523.25 1
note 0.07 0.40 659.25 0.9
note 0.14 0.40 783.99 0.85
note 0.21 0.45 1046.5 0.75
finish interface-complete -6

# A breathing session is done: a soft chime, with the inharmonic overtone of a bell.
note 0 1.6 523.25 1 2.76
note 0 1.5 783.99 0.7 2.76
note 0.02 1.3 1318.51 0.35 2.76
finish vida-complete -8

# The coding agent waits for the user: two bright pings.
note 0 0.28 880 1 2.76
note 0.16 0.32 1318.51 0.9 2.76
finish dodi-needs-you -6

echo "Wrote the interface sounds to $out"
