#!/usr/bin/env bash
# UDF bridge benchmark on the trees of bench/image: quillmere-cli image with and without --udf,
# against genisoimage -J -udf (the peer that writes a UDF bridge); wall times (best of the runs,
# warm page cache), the ratios and quillmere-cli's peak memory. Then, per tree, the cost of
# --udf as medians of PAIRS paired runs (default 7) with the output on tmpfs and on the work
# folder's disk (target at most 1.05), and its floor: the time dd takes to write the bytes the
# bridge adds to the image.
#   run-udf-bench.sh QUILLMERE_CLI WORK_FOLDER [RUNS]   (TMPFS=/dev/shm; BENCH_ONLY=cost)
# WORK_FOLDER is shared with bench/image: its generated trees are reused (generated here when absent).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
cli=$(realpath "$1")
work=$2
runs=${3:-3}
mkdir -p "$work"
work=$(realpath "$work")
data="$work/data"
source "$here/../image/trees.sh"
generate

measure_time_file=$work/time-udf.txt
source "$(dirname "${BASH_SOURCE[0]}")/../measure.sh"

bench_tree() {
  local label=$1 tree=$2 withPeer=${3:-yes}
  local plain udf peer="0 0"
  plain=$(measure "$cli" image -o "$work/out.iso" --volume BENCH "$tree")
  udf=$(measure "$cli" image -o "$work/out.iso" --volume BENCH --udf "$tree")
  if [[ $withPeer == no ]]; then
    printf "%-34s --udf %6.2f s (%6.1f MiB peak)  without %6.2f s (%6.1f MiB peak)\n" "$label" \
      "${udf% *}" "$(awk "BEGIN{print ${udf#* }/1024}")" "${plain% *}" \
      "$(awk "BEGIN{print ${plain#* }/1024}")"
    return
  fi
  peer=$(measure genisoimage -quiet -J -joliet-long -udf -o "$work/out.iso" "$tree")
  local pt=${plain% *} ut=${udf% *} um=${udf#* } gt=${peer% *}
  printf "%-34s --udf %6.2f s (%6.1f MiB peak)  without %6.2f s  genisoimage -udf %6.2f s\n" \
    "$label" "$ut" "$(awk "BEGIN{print $um/1024}")" "$pt" "$gt"
  printf "%-34s ratio to genisoimage -udf %s, to our image without UDF %s\n" "" \
    "$(ratio "$ut" "$gt")" "$(ratio "$ut" "$pt")"
}

# The cost of --udf, paired, and what writing its extra bytes alone takes.
udf_cost() {
  local label=$1 tree=$2 place=$3 out r a b rr sizeWith sizeWithout extra floors=() i
  out=$(mktemp -d "$place/quillmere-udf-bench.XXXXXX")
  "$cli" image -o "$out/out.iso" --volume BENCH --udf "$tree" >/dev/null 2>&1
  sizeWith=$(stat -c %s "$out/out.iso")
  "$cli" image -o "$out/out.iso" --volume BENCH --no-udf "$tree" >/dev/null 2>&1
  sizeWithout=$(stat -c %s "$out/out.iso")
  extra=$(((sizeWith - sizeWithout) / 65536))
  cleanup="rm -f $out/out.iso"
  r=$(paired "$cli" image -o "$out/out.iso" --volume BENCH --udf "$tree" -- \
    "$cli" image -o "$out/out.iso" --volume BENCH --no-udf "$tree")
  unset cleanup
  read -r a b rr _ <<<"$r"
  for ((i = 0; i < ${PAIRS:-7}; i++)); do
    rm -f "$out/floor"
    floors+=("$(wall_rss dd if=/dev/zero of="$out/floor" bs=64k count="$extra" | cut -d' ' -f1)")
  done
  rm -rf "$out"
  local floor
  floor=$(median "${floors[@]}")
  printf "%-34s --udf %6.2f s against %6.2f s  ratio %s;  dd of the %d MiB it adds %5.2f s:" \
    "$label" "$a" "$b" "$rr" $((extra / 16)) "$floor"
  printf " floor %s\n" "$(awk "BEGIN{if ($b == 0) print \"-\"; else printf \"%.2f\", ($b + $floor) / $b}")"
}

if [[ "${BENCH_ONLY:-}" != cost ]]; then # BENCH_ONLY=cost: the paired cost alone
  echo "bench: $runs runs each after one warm-up, best wall time"
  bench_tree "50,000 small files, 2,500 folders" "$data/small"
  bench_tree "2 GiB in eight large files" "$data/large"
  # genisoimage -udf needs more than five minutes a run on one folder of 100,000 files: ours alone.
  bench_tree "100,000 files in one folder" "$data/flat" no
fi

for place in "${TMPFS:-/dev/shm}" "$work"; do
  echo "bench: --udf against the same image without it, medians of ${PAIRS:-7} pairs, output on" \
    "$(stat -f -c %T "$place") ($place; load average $(cut -d' ' -f1-3 /proc/loadavg))"
  udf_cost "50,000 small files, 2,500 folders" "$data/small" "$place"
  udf_cost "100,000 files in one folder" "$data/flat" "$place"
  udf_cost "2 GiB in eight large files" "$data/large" "$place"
done
