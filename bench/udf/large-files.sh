#!/usr/bin/env bash
# Large-data check of the UDF bridge: files of 1 GiB and more (several allocation descriptors)
# and of 4 GiB and more, built with quillmere-cli image --udf and read back whole with 7-Zip.
# Usage: bench/udf/large-files.sh [BUILD_DIR]   (default build/release; needs ~15 GB in TMPDIR)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
cli="$build/cli/quillmere-cli"
[[ -x "$cli" ]] || { echo "large-files: build $cli first (scripts/build release)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-udf-large.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Data"

# Sparse files with random megabytes at the start, around every GiB boundary and at the end,
# so that a wrong extent shows as wrong bytes.
make_file() { # name size
  local path="$work/Data/$1" size=$2 gib=$((1 << 30)) at
  truncate -s "$size" "$path"
  for ((at = 0; at < size; at += gib)); do
    local from=$((at > 1048576 ? at - 1048576 : 0))
    head -c 2097152 /dev/urandom | dd of="$path" bs=1M seek=$((from / 1048576)) conv=notrunc status=none
  done
  head -c 1048576 /dev/urandom | dd of="$path" bs=1 seek=$((size - 1048576)) conv=notrunc status=none
  truncate -s "$size" "$path"
}
make_file one-gib.bin $(((1 << 30) + 12345))
make_file five-gib.bin $((5 * (1 << 30) + 777))

start=$(date +%s.%N)
"$cli" image -o "$work/large.iso" --udf --volume LARGE "$work/Data"
end=$(date +%s.%N)
bytes=$(stat -c %s "$work/large.iso")
echo "image: $bytes bytes in $(echo "$end - $start" | bc) s ($(echo "$bytes / ($end - $start) / 1000000" | bc) MB/s)"

status=0
for file in one-gib.bin five-gib.bin; do
  want=$(md5sum <"$work/Data/$file" | cut -c1-32)
  got=$(7z x -so -tudf "$work/large.iso" "Data/$file" 2>/dev/null | md5sum | cut -c1-32)
  if [[ "$want" == "$got" ]]; then
    echo "udf $file: bytes equal"
  else
    echo "udf $file: DIFFERENT ($got, want $want)"
    status=1
  fi
done
udfinfo "$work/large.iso" | grep -E '^(numfiles|numdirs|usedblocks)='
exit $status
