#!/usr/bin/env bash
# Window program start-up: the milliseconds from process start to the end of the main window's
# first show (best of the runs after a warm-up, so the page cache is warm), the part of it
# spent after main() was entered, and the peak memory of that run. Offscreen platform unless
# QT_QPA_PLATFORM says otherwise; a blank DVD+R in the virtual recorder; not a first start.
#   run-startup-bench.sh STARTUP_BENCH QUILLMERE_CLI WORK_FOLDER [RUNS]
set -euo pipefail
bench=$(realpath "$1")
cli=$(realpath "$2")
work=$3
runs=${4:-10}
mkdir -p "$work"
work=$(realpath "$work")
export QUILLMERE_HOME=$work/home QUILLMERE_VDRIVE_DIR=$work/vdrive
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$QUILLMERE_HOME" "$QUILLMERE_VDRIVE_DIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$cli" vdrive insert dvd+r >/dev/null
"$bench" --prepare

best="" bestMain="" rss=""
for ((run = 0; run <= runs; run++)); do
  line=$(/usr/bin/time -o "$work/time.txt" -f "%M" "$bench" 2>/dev/null)
  kib=$(tail -1 "$work/time.txt")
  read -r total inMain shown <<<"$line"
  [[ "$shown" == shown ]] || { echo "bench: the window was not shown" >&2; exit 1; }
  ((run == 0)) && continue # the warm-up run, which also writes the language files
  if [[ -z "$best" ]] || awk "BEGIN{exit !($total < $best)}"; then
    best=$total bestMain=$inMain rss=$kib
  fi
done
echo "start to first show: ${best} ms (of which after main(): ${bestMain} ms), best of $runs"
echo "peak memory of that run: $((rss / 1024)) MiB (${rss} KiB)"
awk "BEGIN{printf \"target 400 ms: %s\n\", ($best < 400) ? \"met\" : \"missed\"}"
