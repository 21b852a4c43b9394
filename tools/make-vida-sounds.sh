#!/usr/bin/env bash
# Makes Vida's six guidance clips into Resources/: four spoken cues from espeak-ng and two breath
# sounds shaped from pink noise with sox, each encoded to MP3 by lame (48 kHz mono). The noise is
# seeded so the same tools make the same files.
# Usage: tools/make-vida-sounds.sh [output-folder]
set -euo pipefail
out="${1:-$(cd "$(dirname "$0")/.." && pwd)/Resources}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rate=48000

encode() { # NAME: the prepared work/NAME.wav to out/vida-NAME.mp3
  lame --quiet --cbr -b 96 --resample 48 -m m "$work/$1.wav" "$out/vida-$1.mp3"
}

# speak NAME TEXT: a calm, slow voice, trimmed of leading silence so the cue starts on its word.
speak() {
  espeak-ng -v en-gb+f3 -s 120 -p 45 -a 140 -w "$work/$1-raw.wav" "$2"
  sox -D "$work/$1-raw.wav" -r "$rate" -c 1 -b 16 "$work/$1.wav" \
    silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse \
    gain -4 highpass 90 lowpass 7000 fade q 0.01 pad 0 0.05 norm -3
  encode "$1"
}

# breath NAME SECONDS LOW HIGH: band-limited pink noise swelling in and dying away, like air.
breath() {
  local length="$2" low="$3" high="$4"
  sox -D -R -n -r "$rate" -c 1 -b 16 "$work/$1.wav" synth "$length" pinknoise \
    fade q "$(awk -v l="$length" 'BEGIN { printf "%.3f", l * 0.45 }')" "$length" \
    "$(awk -v l="$length" 'BEGIN { printf "%.3f", l * 0.4 }')" \
    sinc "$low-$high" trim 0 "$length" norm -9
  encode "$1"
}

speak voice-inhale "Breathe in"
speak voice-hold "Hold"
speak voice-exhale "Breathe out"
speak voice-rest "Rest"
breath breath-inhale 3.2 400 2600
breath breath-exhale 4.2 250 1800
