# Shared part of the QEMU guest builders, sourced by tests/*/make-*-guest.sh.
# A guest is DIR/vmlinuz and DIR/initramfs.gz: a Debian kernel (the package linux-image-amd64
# depends on, fetched with apt-get download and unpacked, never installed) and a busybox
# initramfs whose /init loads a few modules and runs the caller's commands. The unpacked kernel
# is kept once for all guests, beside DIR in DIR/../kernel. Concurrent callers wait on locks.
#
#   source tests/qemu/guest-common.sh
#   guest_begin NAME DIR [INPUT...]     lock DIR; exit 0 when the guest is newer than the inputs
#   guest_initrd APPLET...              busybox with these applets (beside the common ones)
#   guest_modules MODULE...             the modules and their dependencies, in load order
#   guest_init DEVICE... <<'INIT'       /init: mounts, modules, waits for /dev/DEVICE, then INIT
#   guest_finish                        packs the initramfs and puts the guest in DIR

guest_fail()
{
  echo "$guest_name: $*" >&2
  exit 1
}

guest_begin()
{
  guest_name=$1
  guest_dir=$2
  shift 2
  mkdir -p "$guest_dir"
  exec 9>"$guest_dir/.lock"
  flock 9
  if [[ -s "$guest_dir/vmlinuz" && -s "$guest_dir/initramfs.gz" ]]; then
    local input fresh=1
    for input in "$@" "${BASH_SOURCE[0]}"; do
      [[ "$guest_dir/initramfs.gz" -nt "$input" ]] || fresh=0
    done
    ((fresh)) && exit 0
  fi
  local tool
  for tool in apt-get apt-cache dpkg-deb depmod modprobe cpio gzip busybox flock timeout; do
    command -v "$tool" >/dev/null || guest_fail "$tool missing"
  done
  guest_kernel
  guest_work=$(mktemp -d "$guest_dir/build.XXXXXX")
  trap 'rm -rf "$guest_work"' EXIT
}

# Sets guest_kernel_root (the unpacked package) and guest_version.
guest_kernel()
{
  guest_kernel_root=${QUILLMERE_GUEST_KERNEL:-$(dirname "$guest_dir")/kernel}
  mkdir -p "$(dirname "$guest_kernel_root")"
  (
    exec 8>"$guest_kernel_root.lock"
    flock 8
    [[ -d "$guest_kernel_root/lib/modules" ]] && exit 0
    package=$(apt-cache depends linux-image-amd64 2>/dev/null |
      awk '/Depends: linux-image-/ {print $2; exit}')
    [[ -n "$package" ]] || guest_fail "no kernel package known to apt"
    download=$(mktemp -d "$guest_kernel_root.download.XXXXXX")
    trap 'rm -rf "$download" "$guest_kernel_root.tmp"' EXIT
    (cd "$download" && timeout 120 apt-get download "$package" >/dev/null 2>&1) ||
      guest_fail "cannot download $package"
    rm -rf "$guest_kernel_root.tmp"
    dpkg-deb -x "$download"/*.deb "$guest_kernel_root.tmp"
    depmod -b "$guest_kernel_root.tmp" "$(ls "$guest_kernel_root.tmp/lib/modules")"
    mv "$guest_kernel_root.tmp" "$guest_kernel_root"
  ) || exit 1
  guest_version=$(ls "$guest_kernel_root/lib/modules")
}

guest_initrd()
{
  guest_root="$guest_work/initrd"
  mkdir -p "$guest_root"/{bin,dev,proc,sys,mnt,modules}
  cp "$(command -v busybox)" "$guest_root/bin/busybox"
  local applet
  for applet in sh mount insmod sleep seq cat echo poweroff "$@"; do
    ln -sf busybox "$guest_root/bin/$applet"
  done
}

guest_modules()
{
  local module path order=()
  for module in "$@"; do
    while read -r _ path _; do
      order+=("$(basename "$path")")
      cp -n "$path" "$guest_root/modules/" 2>/dev/null || true
    done < <(modprobe -d "$guest_kernel_root" -S "$guest_version" --show-depends "$module" |
      grep '^insmod')
  done
  printf '%s\n' "${order[@]}" | awk '!seen[$0]++' >"$guest_root/modules/order"
}

guest_init()
{
  local wait="" device
  for device in "$@"; do
    wait+="${wait:+ && }[ -b /dev/$device ]"
  done
  {
    cat <<INIT
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
while read -r module; do insmod "/modules/\$module" 2>/dev/null; done </modules/order
for _ in \$(seq 1 100); do ${wait:-true} && break; sleep 0.1; done
INIT
    cat
    echo "poweroff -f"
  } >"$guest_root/init"
  chmod +x "$guest_root/init"
}

guest_finish()
{
  (cd "$guest_root" && find . | cpio -o -H newc 2>/dev/null | gzip -1) >"$guest_work/initramfs.gz"
  cp "$guest_kernel_root/boot/vmlinuz-$guest_version" "$guest_work/vmlinuz"
  mv "$guest_work/vmlinuz" "$guest_dir/vmlinuz"
  mv "$guest_work/initramfs.gz" "$guest_dir/initramfs.gz"
}
