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

ratio() { awk "BEGIN{if ($2 == 0) print \"-\"; else printf \"%.2f\", $1 / $2}"; }

median() { printf "%s\n" "$@" | sort -g | awk '{v[NR]=$1} END{print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# Wall seconds and peak RSS (KiB) of one run of the command, its output thrown away.
wall_rss() {
  local timeFile=${measure_time_file:-$work/time.txt}
  /usr/bin/time -o "$timeFile" -f "%e %M" "$@" >/dev/null 2>&1 || true
  tail -1 "$timeFile"
}

# Paired runs of two commands: each pair runs both back to back, in alternating order, after
# one warm-up pair; $cleanup (a command) runs before each run. Prints "medianA medianB
# medianRatio peakRssA" (the ratio is the median of the pairs' A/B).
paired() {
  local pairs=${PAIRS:-7} i a b as=() bs=() ratios=() rss=0 split
  for ((i = 1; i < $# + 1; i++)); do if [[ "${!i}" == "--" ]]; then split=$i; fi; done
  local first=("${@:1:split-1}") second=("${@:split+1}")
  for ((i = 0; i <= pairs; i++)); do
    if ((i % 2)); then
      ${cleanup:-true}; b=$(wall_rss "${second[@]}"); ${cleanup:-true}; a=$(wall_rss "${first[@]}")
    else
      ${cleanup:-true}; a=$(wall_rss "${first[@]}"); ${cleanup:-true}; b=$(wall_rss "${second[@]}")
    fi
    if ((i == 0)); then continue; fi
    as+=("${a% *}"); bs+=("${b% *}"); ratios+=("$(ratio "${a% *}" "${b% *}")")
    if ((${a#* } > rss)); then rss=${a#* }; fi
  done
  ${cleanup:-true}
  echo "$(median "${as[@]}") $(median "${bs[@]}") $(median "${ratios[@]}") $rss"
}
