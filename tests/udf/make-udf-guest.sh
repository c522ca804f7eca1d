#!/usr/bin/env bash
# Prepares a small Linux guest that mounts its CD-ROM with the kernel's own udf driver and prints
# an MD5 line for every file it sees to the serial console. Usage: make-udf-guest.sh DIR
# Leaves DIR/vmlinuz and DIR/initramfs.gz; the kernel comes from the Debian package that
# linux-image-amd64 depends on (downloaded with apt-get, unpacked into DIR, never installed).
# Safe to run concurrently: the first caller builds, the others wait on the lock.
set -euo pipefail
dir=$1
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9
[[ -s "$dir/vmlinuz" && -s "$dir/initramfs.gz" ]] && exit 0

for tool in apt-get apt-cache dpkg-deb depmod modprobe cpio gzip busybox; do
  command -v "$tool" >/dev/null || { echo "make-udf-guest: $tool missing" >&2; exit 1; }
done
package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}')
[[ -n "$package" ]] || { echo "make-udf-guest: no kernel package known to apt" >&2; exit 1; }

work=$(mktemp -d "$dir/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download "$package" >/dev/null 2>&1) ||
  { echo "make-udf-guest: cannot download $package" >&2; exit 1; }
dpkg-deb -x "$work"/*.deb "$work/root"
version=$(ls "$work/root/lib/modules")
depmod -b "$work/root" "$version"

initrd="$work/initrd"
mkdir -p "$initrd"/{bin,dev,proc,sys,mnt,modules}
cp "$(command -v busybox)" "$initrd/bin/busybox"
for applet in sh mount umount insmod sleep find sort md5sum cat echo poweroff ls grep sed tr dmesg; do
  ln -s busybox "$initrd/bin/$applet"
done
order=()
for module in ata_piix sr_mod udf; do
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
options=ro
session=$(tr ' ' '\n' </proc/cmdline | sed -n 's/^udfsession=//p')
[ -n "$session" ] && options="ro,session=$session"
echo "UDF-GUEST-BEGIN"
if mount -t udf -o "$options" /dev/sr0 /mnt; then
  cd /mnt && find . -type f | sort | while read -r file; do md5sum "$file"; done
  find . -type d | sort | sed 's/^/DIR /'
  echo "UDF-GUEST-MOUNTED"
fi
dmesg | grep 'UDF-fs' | sed 's/^/KMSG /'
echo "UDF-GUEST-END"
poweroff -f
INIT
chmod +x "$initrd/init"
(cd "$initrd" && find . | cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initramfs.gz"
cp "$work/root/boot/vmlinuz-$version" "$work/vmlinuz"
mv "$work/initramfs.gz" "$dir/initramfs.gz"
mv "$work/vmlinuz" "$dir/vmlinuz"
