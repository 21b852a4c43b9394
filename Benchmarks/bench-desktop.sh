# Shared by the benchmarks that run the built application on a private X server (sourced).

# Sets `binary` to the application to measure: the first argument, else the optimised build's.
find_binary() {
  binary="${1:-build-bench/Sources/quillabode}"
  [ -x "$binary" ] || binary="$(find build-bench -name quillabode -type f -perm -u+x 2>/dev/null | head -n1)"
  [ -n "$binary" ] && [ -x "$binary" ] || {
    echo "no quillabode binary: run scripts/benchmark first, or pass its path" >&2
    exit 2
  }
  binary="$(realpath "$binary")"
}

# write_settings ID...: a returning user's settings with those characters on screen side by side, the first active.
write_settings() {
  local list anchors="" x=200 id
  mkdir -p "$XDG_CONFIG_HOME/Quillabode"
  list="$(printf '"%s",' "$@")"
  for id in "$@"; do
    anchors+="\"dedazud.$id.desktopAnchor\": \"{$x, 120}\","
    x=$((x + 380))
  done
  cat >"$XDG_CONFIG_HOME/Quillabode/defaults.json" <<JSON
{
  $anchors
  "collection.onScreen": [${list%,}],
  "collection.activeCharacter": "$1",
  "collection.tutorialCompleted.v1": true
}
JSON
}
