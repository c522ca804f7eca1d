#!/usr/bin/env bash
# Image-building benchmark on three generated trees (50,000 small files in 2,500 folders, one
# folder of 100,000 files, 2 GiB in eight large files):
#  - quillmere-cli against `tar cf` of the same tree, medians of paired runs, with the output
#    on tmpfs and on the work folder's disk (targets: 1.0 of tar on the small files, 1.2 on the
#    one folder);
#  - the cost of --udf and of ISO 9660:1999 names (paired against the same run without them;
#    target at most 1.05 each);
#  - peak memory with every tree on (ISO 9660, Joliet, 1999, UDF), in KiB per entry beyond the
#    read-ahead queue (target 0.5);
#  - xorriso -as mkisofs -J and genisoimage -J (best of the runs; left out on the one folder,
#    where xorriso takes minutes and genisoimage fails);
#  - the large files against cat (target 1.05).
# Warm page cache throughout. BENCH_ONLY=paired runs only the large files against cat,
# BENCH_ONLY=trees only the small-file and one-folder trees, BENCH_ONLY=memory only the peak
# memory of those two trees.
#   run-image-bench.sh QUILLMERE_CLI WORK_FOLDER [RUNS]    (PAIRS=7 pairs; TMPFS=/dev/shm)
set -euo pipefail
cli=$(realpath "$1")
work=$2
runs=${3:-3}
mkdir -p "$work"
work=$(realpath "$work")
data="$work/data"
tmpfs=$(mktemp -d "${TMPFS:-/dev/shm}/quillmere-bench.XXXXXX")
trap 'rm -rf "$tmpfs"' EXIT
cache_mb=32

source "$(dirname "${BASH_SOURCE[0]}")/trees.sh"

source "$(dirname "${BASH_SOURCE[0]}")/../measure.sh"

# quillmere-cli and tar cf of one tree, the output in the folder given.
against_tar() {
  local label=$1 tree=$2 out=$3
  cleanup="rm -f $out/out.iso $out/out.tar"
  local r
  r=$(paired "$cli" image -o "$out/out.iso" --volume BENCH "$tree" -- \
    tar cf "$out/out.tar" -C "$(dirname "$tree")" "$(basename "$tree")")
  read -r q t rr _ <<<"$r"
  printf "%-34s quillmere %6.2f s  tar cf %6.2f s  ratio %s  (output on %s)\n" "$label" "$q" "$t" \
    "$rr" "$(df --output=fstype "$out" | tail -1 | tr -d ' ')"
  unset cleanup
}

# The cost of one option: the same image with and without it, paired, output on tmpfs.
option_cost() {
  local label=$1 tree=$2 with=$3 without=$4
  cleanup="rm -f $tmpfs/out.iso"
  local r
  r=$(paired "$cli" image -o "$tmpfs/out.iso" --volume BENCH $with "$tree" -- \
    "$cli" image -o "$tmpfs/out.iso" --volume BENCH $without "$tree")
  read -r a b rr _ <<<"$r"
  printf "%-34s %-18s %6.2f s against %6.2f s  ratio %s\n" "" "$label" "$a" "$b" "$rr"
  unset cleanup
}

# Peak memory with every tree on, beyond the read-ahead queue, per entry of the tree.
memory() {
  local tree=$1 entries line kib
  entries=$(find "$tree" -mindepth 1 | wc -l)
  rm -f "$tmpfs/out.iso"
  line=$(wall_rss "$cli" image -o "$tmpfs/out.iso" --volume BENCH --udf --iso9660-1999 --joliet \
    --cache-mb "$cache_mb" "$tree")
  rm -f "$tmpfs/out.iso"
  kib=${line#* }
  if ((entries < 1000)); then
    printf "%-34s peak %6.1f MiB with every tree on\n" "" "$(awk "BEGIN{print $kib/1024}")"
    return
  fi
  printf "%-34s peak %6.1f MiB with every tree on: %.2f KiB per entry beyond the %d MiB queue\n" \
    "" "$(awk "BEGIN{print $kib/1024}")" "$(awk "BEGIN{print ($kib - $cache_mb*1024)/$entries}")" \
    "$cache_mb"
}

peers() {
  local tree=$1 q x g
  q=$(measure "$cli" image -o "$work/out.iso" --volume BENCH --no-rock-ridge "$tree")
  x=$(measure xorriso -as mkisofs -quiet -J -o "$work/out.iso" "$tree")
  g=$(measure genisoimage -quiet -J -joliet-long -o "$work/out.iso" "$tree")
  local qt=${q% *} xt=${x% *} gt=${g% *}
  printf "%-34s quillmere %6.2f s  xorriso %6.2f s  genisoimage %6.2f s  ratios %s, %s (best of %d)\n" \
    "" "$qt" "$xt" "$gt" "$(ratio "$qt" "$xt")" "$(ratio "$qt" "$gt")" "$runs"
}

tree_report() {
  local label=$1 tree=$2 with_peers=$3
  against_tar "$label" "$tree" "$tmpfs"
  against_tar "" "$tree" "$work"
  option_cost "--udf" "$tree" "--udf" "--no-udf"
  option_cost "ISO 9660:1999" "$tree" "--iso9660-1999" "--no-iso9660-1999"
  memory "$tree"
  if [[ "$with_peers" == peers ]]; then peers "$tree"; fi
}

# Paired runs on the large files, the image and cat's copy written on the tree's own disk (the
# work folder); prints the median of each and the median of the pair ratios (target 1.05).
paired_large() {
  local tree=$data/large r
  cleanup="rm -f $work/out.iso"
  r=$(paired "$cli" image -o "$work/out.iso" --volume BENCH "$tree" -- \
    sh -c "find '$tree' -type f -print0 | sort -z | xargs -0 cat > '$work/out.iso'")
  read -r q c rr _ <<<"$r"
  unset cleanup
  printf "%-34s quillmere %6.2f s  cat %6.2f s  ratio %s  (medians of %d pairs, output on %s)\n" \
    "2 GiB large files against cat" "$q" "$c" "$rr" "${PAIRS:-7}" \
    "$(df --output=fstype "$work" | tail -1 | tr -d ' ')"
}

generate
if [[ "${BENCH_ONLY:-}" == paired ]]; then
  paired_large
  exit 0
fi
if [[ "${BENCH_ONLY:-}" == memory ]]; then
  echo "bench: peak memory (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  echo "50,000 small files, 2,500 folders"; memory "$data/small"
  echo "100,000 files in one folder"; memory "$data/flat"
  exit 0
fi
echo "bench: medians of ${PAIRS:-7} paired runs after a warm-up pair; peers best of $runs" \
  "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
tree_report "50,000 small files, 2,500 folders" "$data/small" peers
tree_report "100,000 files in one folder" "$data/flat" no-peers
if [[ "${BENCH_ONLY:-}" == trees ]]; then
  exit 0
fi
tree_report "2 GiB in eight large files" "$data/large" peers
paired_large
