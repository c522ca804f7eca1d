# Shared by the image benchmarks; source it after setting $work (a scratch folder) and $runs.
# $measure_time_file may name where /usr/bin/time writes (default $work/time.txt).

# Best wall time of $runs runs (after one warm-up run), in seconds; peak RSS in KiB of that run.
measure() {
  local best="" rss="" timeFile=${measure_time_file:-$work/time.txt}
  for ((run = 0; run <= runs; run++)); do
    rm -f "$work/out.iso"
    local line
    /usr/bin/time -o "$timeFile" -f "%e %M" "$@" >/dev/null 2>&1 || true
    line=$(tail -1 "$timeFile")
    local seconds=${line% *} kib=${line#* }
    if ((run == 0)); then continue; fi
    if [[ -z "$best" ]] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; rss=$kib; fi
  done
  rm -f "$work/out.iso"
  echo "$best $rss"
}

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
