#!/usr/bin/env bash
# Rock Ridge benchmark: the same generated trees built into an image by quillmere-cli, by
# xorriso -as mkisofs and by genisoimage, and copied into one file with cat; prints wall times
# (best of the runs, warm page cache), the ratios and quillmere-cli's peak memory; then paired
# runs of the large files against cat. Each tree is built twice: without Rock Ridge (the peers
# with -J) and with it (the peers with -R -J; quillmere-cli's default). BENCH_ONLY=paired runs
# only the paired runs, BENCH_ONLY=rock-ridge only the small-file and one-folder trees.
#   run-rock-ridge-bench.sh QUILLMERE_CLI WORK_FOLDER [RUNS]
set -euo pipefail
cli=$(realpath "$1")
work=$2
runs=${3:-3}
mkdir -p "$work"
work=$(realpath "$work")
data="$work/data"

source "$(dirname "${BASH_SOURCE[0]}")/trees.sh"

source "$(dirname "${BASH_SOURCE[0]}")/../measure.sh"

# bench_tree LABEL TREE [rr]: with rr, Rock Ridge on every side.
bench_tree() {
  local label=$1 tree=$2 ours=--no-rock-ridge peers=(-J)
  if [[ "${3:-}" == rr ]]; then ours=--rock-ridge peers=(-R -J) label="$label, Rock Ridge"; fi
  local q x g c
  q=$(measure "$cli" image -o "$work/out.iso" --volume BENCH "$ours" "$tree")
  x=$(measure xorriso -as mkisofs -quiet "${peers[@]}" -o "$work/out.iso" "$tree")
  g=$(measure genisoimage -quiet "${peers[@]}" -joliet-long -o "$work/out.iso" "$tree")
  c=$(measure sh -c "find '$tree' -type f -print0 | sort -z | xargs -0 cat > '$work/out.iso'")
  local qt=${q% *} qm=${q#* } xt=${x% *} gt=${g% *} ct=${c% *}
  local faster=$xt
  if awk "BEGIN{exit !($gt < $xt)}"; then faster=$gt; fi
  printf "%-34s quillmere %6.2f s (%6.1f MiB peak)  xorriso %6.2f s  genisoimage %6.2f s  cat %6.2f s\n" \
    "$label" "$qt" "$(awk "BEGIN{print $qm/1024}")" "$xt" "$gt" "$ct"
  printf "%-34s ratio to the faster peer %s, to cat %s\n" "" "$(ratio "$qt" "$faster")" "$(ratio "$qt" "$ct")"
}

# Paired runs on the large files, the image and cat's copy written on the tree's own disk (the
# work folder): each pair runs quillmere-cli and cat back to back, in alternating order, after
# one warm-up pair; prints the median of each and the median of the pair ratios (target 1.05).
paired_large() {
  local tree=$data/large pairs=${PAIRS:-7} i q c ratios=() qs=() cs=()
  wall() {
    rm -f "$work/out.iso"
    /usr/bin/time -o "$work/time.txt" -f "%e" "$@" >/dev/null 2>&1 || true
    tail -1 "$work/time.txt"
  }
  local cli_run=("$cli" image -o "$work/out.iso" --volume BENCH --no-rock-ridge "$tree")
  local cat_run=(sh -c "find '$tree' -type f -print0 | sort -z | xargs -0 cat > '$work/out.iso'")
  for ((i = 0; i <= pairs; i++)); do
    if ((i % 2)); then c=$(wall "${cat_run[@]}"); q=$(wall "${cli_run[@]}");
    else q=$(wall "${cli_run[@]}"); c=$(wall "${cat_run[@]}"); fi
    if ((i == 0)); then continue; fi
    qs+=("$q"); cs+=("$c"); ratios+=("$(ratio "$q" "$c")")
  done
  rm -f "$work/out.iso"
  median() { printf "%s\n" "$@" | sort -g | awk '{v[NR]=$1} END{print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
  printf "%-34s quillmere %6.2f s  cat %6.2f s  (medians of %d pairs, output on %s)\n" \
    "2 GiB large files, paired" "$(median "${qs[@]}")" "$(median "${cs[@]}")" "$pairs" \
    "$(df --output=fstype "$work" | tail -1)"
  printf "%-34s median ratio to cat %s (pairs: %s)\n" "" "$(median "${ratios[@]}")" "${ratios[*]}"
}

# One folder of 100,000 files: the layout time of quillmere-cli (target under 2 s, 2.5 s with
# Rock Ridge) and its peak memory; the peers are left out here (xorriso 1.5.4 takes minutes on
# such a folder).
bench_flat() {
  local q
  for option in --no-rock-ridge --rock-ridge; do
    q=$(measure "$cli" image -o "$work/out.iso" --volume BENCH "$option" "$data/flat")
    printf "%-34s quillmere %6.2f s (%6.1f MiB peak)\n" "100,000 files in one folder $option" \
      "${q% *}" "$(awk "BEGIN{print ${q#* }/1024}")"
  done
}

generate
if [[ "${BENCH_ONLY:-}" == paired ]]; then
  paired_large
  exit 0
fi
echo "bench: $runs runs each after one warm-up, best wall time"
if [[ "${BENCH_ONLY:-}" == rock-ridge ]]; then
  bench_tree "50,000 small files, 2,500 folders" "$data/small"
  bench_tree "50,000 small files, 2,500 folders" "$data/small" rr
  bench_flat
  exit 0
fi
bench_tree "50,000 small files, 2,500 folders" "$data/small"
bench_tree "50,000 small files, 2,500 folders" "$data/small" rr
bench_tree "2 GiB in eight large files" "$data/large"
bench_tree "2 GiB in eight large files" "$data/large" rr
bench_flat
paired_large
