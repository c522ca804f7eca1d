#!/usr/bin/env bash
# Prepares a Linux guest in which the virtual recorder is a real SCSI CD/DVD drive: LIO's
# tcm_loop fabric with a target_core_user backstore served by quillmere-vdrive-tcmu, so that sr
# and sg attach /dev/sr0 and /dev/sg0. The host's /usr comes in read-only over 9p (the burning
# programs and their libraries), the test's work folder read-write over 9p at the same path.
#
# Kernel command line of a boot: qwork=DIR (the work folder; DIR/vdrive is the recorder's state)
# qbuild=DIR and qsource=DIR (the build and source trees, read-only at the same paths) qscript=PATH (run with bash once /dev/sr0 is there; its output goes to
# DIR/guest.log, the handler's to DIR/tcmu.log), qtcmu=OPTIONS (more options of the handler,
# comma-separated, such as --trace). Usage: make-kernel-guest.sh DIR. Leaves
# DIR/vmlinuz and DIR/initramfs.gz (see tests/qemu/guest-common.sh).
set -euo pipefail
source "$(dirname "$0")/../qemu/guest-common.sh"
guest_begin make-kernel-guest "$1" "$0"
guest_initrd mkdir ln sed kill umount grep
guest_modules configfs target_core_mod uio target_core_user tcm_loop sr_mod sg \
  virtio_pci 9pnet_virtio 9p isofs udf nls_utf8
mkdir -p "$guest_root"/{etc,tmp,root}
echo 'root:x:0:0:root:/root:/bin/sh' >"$guest_root/etc/passwd"
echo 'root:x:0:' >"$guest_root/etc/group"
ln -s usr/lib "$guest_root/lib"
ln -s usr/lib64 "$guest_root/lib64"
guest_init <<'INIT'
echo "KERNEL-GUEST-BEGIN"
arg() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" /proc/cmdline; }
work=$(arg qwork)
build=$(arg qbuild)
source=$(arg qsource)
share() { # tag folder [ro]: the virtio devices may still be probing
  mkdir -p "$2"
  for _ in $(seq 1 50); do
    mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000${3:+,$3} "$1" "$2" 2>/dev/null && return
    sleep 0.1
  done
  echo "cannot mount the $1 share"
}
mount -t tmpfs tmp /tmp
ln -s /proc/self/fd /dev/fd
share usr /usr ro
share build "$build" ro
share source "$source" ro
share work "$work"
mount -t configfs none /sys/kernel/config
export PATH=/usr/sbin:/usr/bin:/bin HOME=/root
C=/sys/kernel/config/target
B=$C/core/user_0/vrec
mkdir -p $B
echo -n "dev_config=vrec/quillmere" >$B/control
echo -n "dev_size=4700000000" >$B/control
echo -n "hw_block_size=2048" >$B/control
echo 1 >$B/enable
echo 600 >$B/attrib/cmd_time_out 2>/dev/null
"$build/vdrive/quillmere-vdrive-tcmu" --folder "$work/vdrive" $(arg qtcmu | tr , ' ') 2>"$work/tcmu.log" &
tcmu=$!
for _ in $(seq 1 100); do grep -q serving "$work/tcmu.log" && break; sleep 0.1; done
T=$C/loopback/naa.5001405000000001/tpgt_1
mkdir -p $T/lun/lun_0
echo -n naa.5001405000000002 >$T/nexus
ln -s $B $T/lun/lun_0/vrec
for _ in $(seq 1 100); do [ -b /dev/sr0 ] && [ -c /dev/sg0 ] && break; sleep 0.1; done
export work build
/usr/bin/bash "$(arg qscript)" >"$work/guest.log" 2>&1
echo "script status $?" >>"$work/guest.log"
rm -f $T/lun/lun_0/vrec
kill -TERM $tcmu
wait $tcmu
umount "$work"
echo "KERNEL-GUEST-END"
INIT
guest_finish
