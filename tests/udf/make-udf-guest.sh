#!/usr/bin/env bash
# Prepares a small Linux guest that mounts its CD-ROM with the kernel's own udf driver and prints
# an MD5 line for every file it sees to the serial console. Usage: make-udf-guest.sh DIR
# Leaves DIR/vmlinuz and DIR/initramfs.gz (see tests/qemu/guest-common.sh).
set -euo pipefail
source "$(dirname "$0")/../qemu/guest-common.sh"
guest_begin make-udf-guest "$1" "$0"
guest_initrd umount find sort md5sum ls grep sed tr dmesg stat
guest_modules ata_piix sr_mod udf
guest_init sr0 <<'INIT'
options=ro
session=$(tr ' ' '\n' </proc/cmdline | sed -n 's/^udfsession=//p')
[ -n "$session" ] && options="ro,session=$session"
echo "UDF-GUEST-BEGIN"
if mount -t udf -o "$options" /dev/sr0 /mnt; then
  cd /mnt && find . -type f | sort | while read -r file; do md5sum "$file"; done
  find . -type f | sort | while read -r file; do stat -c 'MTIME %Y %n' "$file"; done
  find . -type d | sort | sed 's/^/DIR /'
  echo "UDF-GUEST-MOUNTED"
fi
dmesg | grep 'UDF-fs' | sed 's/^/KMSG /'
echo "UDF-GUEST-END"
INIT
guest_finish
