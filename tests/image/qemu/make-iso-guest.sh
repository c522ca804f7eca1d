#!/usr/bin/env bash
# Prepares a small Linux guest that mounts its CD-ROM with the kernel's isofs, once through
# Joliet and once through the primary tree, and prints a line per file to the serial console.
# Usage: make-iso-guest.sh DIR. Leaves DIR/vmlinuz and DIR/initramfs.gz; the kernel comes from
# the Debian package that linux-image-amd64 depends on (downloaded with apt-get, unpacked into
# DIR, never installed). Concurrent callers wait on a lock; a second run reuses the result.
set -euo pipefail
dir=$1
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9
[[ -s "$dir/vmlinuz" && -s "$dir/initramfs.gz" ]] && exit 0

for tool in apt-get apt-cache dpkg-deb depmod modprobe cpio gzip busybox; do
  command -v "$tool" >/dev/null || { echo "make-iso-guest: $tool missing" >&2; exit 1; }
done
package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}')
[[ -n "$package" ]] || { echo "make-iso-guest: no kernel package known to apt" >&2; exit 1; }

work=$(mktemp -d "$dir/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && timeout 120 apt-get download "$package" >/dev/null 2>&1) ||
  { echo "make-iso-guest: cannot download $package" >&2; exit 1; }
dpkg-deb -x "$work"/*.deb "$work/root"
version=$(ls "$work/root/lib/modules")
depmod -b "$work/root" "$version"

initrd="$work/initrd"
mkdir -p "$initrd"/{bin,dev,proc,sys,mnt,modules}
cp "$(command -v busybox)" "$initrd/bin/busybox"
for applet in sh mount umount insmod sleep find sort md5sum cat echo poweroff tr sed stat tail test; do
  ln -sf busybox "$initrd/bin/$applet"
done
order=()
for module in ata_piix sr_mod isofs nls_utf8; do
  while read -r _ path _; do
    order+=("$(basename "$path")")
    cp -n "$path" "$initrd/modules/" 2>/dev/null || true
  done < <(modprobe -d "$work/root" -S "$version" --show-depends "$module" | grep '^insmod')
done
printf '%s\n' "${order[@]}" | awk '!seen[$0]++' >"$initrd/modules/order"

cat >"$initrd/init" <<'INIT'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
while read -r module; do insmod "/modules/$module" 2>/dev/null; done </modules/order
for _ in $(seq 1 100); do [ -b /dev/sr0 ] && break; sleep 0.1; done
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
echo "ISO-GUEST-BEGIN"
if mount -t iso9660 -o ro,iocharset=utf8 /dev/sr0 /mnt; then
  list JOLIET
  umount /mnt
fi
if mount -t iso9660 -o ro,nojoliet,map=off /dev/sr0 /mnt; then
  list PRIMARY
  umount /mnt
fi
echo "ISO-GUEST-END"
poweroff -f
INIT
chmod +x "$initrd/init"
(cd "$initrd" && find . | cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initramfs.gz"
cp "$work/root/boot/vmlinuz-$version" "$work/vmlinuz"
mv "$work/initramfs.gz" "$dir/initramfs.gz"
mv "$work/vmlinuz" "$dir/vmlinuz"
