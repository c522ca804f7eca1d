#!/usr/bin/env bash
# UDF bridge benchmark on the trees of bench/image: quillmere-cli image with and without --udf,
# against genisoimage -J -udf (the peer that writes a UDF bridge); wall times (best of the runs,
# warm page cache), the ratios and quillmere-cli's peak memory.
#   run-udf-bench.sh QUILLMERE_CLI WORK_FOLDER [RUNS]
# WORK_FOLDER is shared with bench/image: its generated trees are reused (made there when absent).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
cli=$(realpath "$1")
work=$2
runs=${3:-3}
mkdir -p "$work"
work=$(realpath "$work")
data="$work/data"
if [[ ! -f "$data/.complete" ]]; then
  # bench/image generates the trees on its first run.
  "$here/../image/run-image-bench.sh" "$cli" "$work" 0 >/dev/null 2>&1 || true
  [[ -f "$data/.complete" ]] || { echo "run-udf-bench: bench/image made no trees" >&2; exit 1; }
fi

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

echo "bench: $runs runs each after one warm-up, best wall time"
bench_tree "50,000 small files, 2,500 folders" "$data/small"
bench_tree "2 GiB in eight large files" "$data/large"
# genisoimage -udf needs more than five minutes a run on one folder of 100,000 files: ours alone.
bench_tree "100,000 files in one folder" "$data/flat" no
