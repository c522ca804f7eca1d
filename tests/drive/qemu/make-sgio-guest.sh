#!/usr/bin/env bash
# Prepares a small Linux guest whose init runs the SG_IO probe against /dev/sr0 and powers off.
# Usage: make-sgio-guest.sh DIR PROBE
# Leaves DIR/vmlinuz and DIR/initramfs.gz; the kernel comes from the Debian package that
# linux-image-amd64 depends on (downloaded with apt-get, unpacked into DIR, never installed) and
# is kept in DIR for the next run. Safe to run concurrently: the first caller builds.
set -euo pipefail
dir=$1
probe=$2
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9
if [[ -s "$dir/vmlinuz" && -s "$dir/initramfs.gz" && "$dir/initramfs.gz" -nt "$probe" &&
      "$dir/initramfs.gz" -nt "$0" ]]; then
  exit 0
fi

for tool in apt-get apt-cache dpkg-deb depmod modprobe cpio gzip busybox; do
  command -v "$tool" >/dev/null || { echo "make-sgio-guest: $tool missing" >&2; exit 1; }
done

kernel="$dir/kernel"
if [[ ! -d "$kernel/lib/modules" ]]; then
  package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}')
  [[ -n "$package" ]] || { echo "make-sgio-guest: no kernel package known to apt" >&2; exit 1; }
  download=$(mktemp -d "$dir/download.XXXXXX")
  (cd "$download" && apt-get download "$package" >/dev/null 2>&1) ||
    { rm -rf "$download"; echo "make-sgio-guest: cannot download $package" >&2; exit 1; }
  rm -rf "$kernel.tmp"
  dpkg-deb -x "$download"/*.deb "$kernel.tmp"
  rm -rf "$download"
  depmod -b "$kernel.tmp" "$(ls "$kernel.tmp/lib/modules")"
  mv "$kernel.tmp" "$kernel"
fi
version=$(ls "$kernel/lib/modules")

work=$(mktemp -d "$dir/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
initrd="$work/initrd"
mkdir -p "$initrd"/{bin,dev,proc,sys,modules}
cp "$(command -v busybox)" "$initrd/bin/busybox"
for applet in sh mount insmod sleep seq cat echo poweroff; do
  ln -s busybox "$initrd/bin/$applet"
done
cp "$probe" "$initrd/bin/sgio-probe"
order=()
for module in sr_mod sg virtio_pci virtio_scsi ata_piix; do
  while read -r _ path _; do
    order+=("$(basename "$path")")
    cp -n "$path" "$initrd/modules/" 2>/dev/null || true
  done < <(modprobe -d "$kernel" -S "$version" --show-depends "$module" | grep '^insmod')
done
printf '%s\n' "${order[@]}" | awk '!seen[$0]++' >"$initrd/modules/order"

cat >"$initrd/init" <<'INIT'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
while read -r module; do insmod "/modules/$module" 2>/dev/null; done </modules/order
for _ in $(seq 1 100); do [ -b /dev/sr0 ] && [ -b /dev/sr1 ] && break; sleep 0.1; done
echo "PROBE-BEGIN"
/bin/sgio-probe
echo "PROBE-END $?"
poweroff -f
INIT
chmod +x "$initrd/init"
(cd "$initrd" && find . | cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initramfs.gz"
cp "$kernel/boot/vmlinuz-$version" "$dir/vmlinuz"
mv "$work/initramfs.gz" "$dir/initramfs.gz"
