#!/usr/bin/env bash
# Prepares a small Linux guest that mounts its two CD-ROMs with the kernel's isofs at the session
# start the kernel command line gives (qsb0=N, qsb1=M: the sbsector of /dev/sr0 and /dev/sr1)
# and prints a line per file to the serial console. Usage: make-session-guest.sh DIR. Leaves
# DIR/vmlinuz and DIR/initramfs.gz (see tests/qemu/guest-common.sh).
set -euo pipefail
source "$(dirname "$0")/../../qemu/guest-common.sh"
guest_begin make-session-guest "$1" "$0"
guest_initrd umount find sort md5sum sed stat
guest_modules ata_piix sr_mod isofs nls_utf8
guest_init sr0 sr1 <<'INIT'
echo "SESSION-GUEST-BEGIN"
for n in 0 1; do
  sb=$(sed -n "s/.*qsb$n=\([0-9]*\).*/\1/p" /proc/cmdline)
  if mount -t iso9660 -o ro,iocharset=utf8,sbsector=$sb /dev/sr$n /mnt; then
    cd /mnt && find . -type f | sort | while read -r file; do
      echo "S$n $(stat -c %s "$file") $(md5sum <"$file" | sed 's/ .*//') $file"
    done
    cd /
    umount /mnt
  else
    echo "S$n MOUNT FAILED"
  fi
done
echo "SESSION-GUEST-END"
INIT
guest_finish
