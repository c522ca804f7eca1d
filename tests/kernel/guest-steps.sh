# Sourced by the scripts the kernel drive tests run in the guest (tests/kernel/make-kernel-guest.sh
# boots them with $work and $build set). Each step writes "NAME STATUS" to $work/steps and its
# output to $work/NAME.log; the test on the host reads the files a step leaves in $work.

cli() { QUILLMERE_VDRIVE_DIR="$work/vdrive" "$build/cli/quillmere-cli" "$@"; }

# step NAME COMMAND...: runs the command, keeps its output and status.
step()
{
  local name=$1
  shift
  "$@" >"$work/$name.log" 2>&1
  echo "$name $?" >>"$work/steps"
}

# The tray out and in again: sr reads the new size of the medium only after a medium change.
reload()
{
  sg_start --eject /dev/sr0 >/dev/null 2>&1
  sg_start --load /dev/sr0 >/dev/null 2>&1
  dd if=/dev/sr0 of=/dev/null bs=2048 count=1 iflag=direct 2>/dev/null
  true
}

# insert TYPE: a new blank medium, as if the user changed discs.
insert()
{
  cli vdrive insert "$1" && cli vdrive set progress-polls=0 && reload
}

# readback NAME START BLOCKS: what the kernel reads from /dev/sr0, to $work/NAME.read.
readback()
{
  reload
  dd if=/dev/sr0 of="$work/$1.read" bs=2048 skip="$2" count="$3" iflag=direct status=none
}

# listing NAME FS: the files the kernel's FS driver mounts from /dev/sr0, "size md5 path" each.
listing()
{
  reload
  mkdir -p /mnt/disc
  mount -t "$2" -o ro /dev/sr0 /mnt/disc || return 1
  (cd /mnt/disc && find . -type f | LC_ALL=C sort | while read -r file; do
    echo "$(stat -c %s "$file") $(md5sum <"$file" | cut -c1-32) $file"
  done) >"$work/$1.files"
  umount /mnt/disc
}

# exported NAME: the disc as the virtual recorder holds it (NAME.export, or .bin and .cue).
exported() { cli vdrive export "$work/$1.export" && status "$1"; }
status() { cli vdrive status >"$work/$1.status"; }

# blocks FILE: its size in 2048-byte blocks.
blocks() { echo $(( ($(stat -c %s "$1") + 2047) / 2048 )); }
