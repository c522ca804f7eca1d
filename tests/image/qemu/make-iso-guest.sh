#!/usr/bin/env bash
# Prepares a small Linux guest that mounts its CD-ROM with the kernel's isofs, once through
# Joliet and once through the primary tree, and prints a line per file to the serial console
# (and, for the primary tree, what stat says of every entry).
# Usage: make-iso-guest.sh DIR. Leaves DIR/vmlinuz and DIR/initramfs.gz (see
# tests/qemu/guest-common.sh).
set -euo pipefail
source "$(dirname "$0")/../../qemu/guest-common.sh"
guest_begin make-iso-guest "$1" "$0"
guest_initrd umount find sort md5sum tr sed stat tail test readlink
guest_modules ata_piix sr_mod isofs nls_utf8
guest_init sr0 <<'INIT'
# One line per file: tree, size, MD5 of the whole file (or of its last 64 KiB when it is large).
list() {
  cd /mnt && find . -type f | sort | while read -r file; do
    size=$(stat -c %s "$file")
    if [ "$size" -gt 16777216 ]; then
      echo "$1 $size tail $(tail -c 65536 "$file" | md5sum | sed 's/ .*//') $file"
    else
      echo "$1 $size all $(md5sum <"$file" | sed 's/ .*//') $file"
    fi
  done
  find . -type d | sort | sed "s/^/$1 DIR /"
  cd /
}
# One line per entry as stat shows it: mode, links, owner, group, size, modification, access
# and change times in seconds, the link target ("-" for none), the path.
stats() {
  cd /mnt && find . | sort | while read -r entry; do
    target=-
    [ -L "$entry" ] && target=$(readlink "$entry")
    echo "STAT $(stat -c '%f %h %u %g %s %Y %X %Z' "$entry") $target $entry"
  done
  cd /
}
echo "ISO-GUEST-BEGIN"
if mount -t iso9660 -o ro,iocharset=utf8 /dev/sr0 /mnt; then
  list JOLIET
  umount /mnt
fi
if mount -t iso9660 -o ro,nojoliet,map=off /dev/sr0 /mnt; then
  list PRIMARY
  stats
  umount /mnt
fi
echo "ISO-GUEST-END"
INIT
guest_finish
