#!/usr/bin/env bash
# Prepares a small Linux guest whose init runs the drive set-up probe and powers off. The kernel
# looks for medium changes of the CD-ROMs every quarter second, as a desktop's udev rules ask.
# Usage: make-setup-guest.sh DIR PROBE (see tests/qemu/guest-common.sh).
set -euo pipefail
source "$(dirname "$0")/../../qemu/guest-common.sh"
probe=$2
guest_begin make-setup-guest "$1" "$probe" "$0"
guest_initrd
cp "$probe" "$guest_root/bin/setup-probe"
guest_modules sr_mod sg virtio_pci virtio_scsi ata_piix
guest_init sr0 sr1 <<'INIT'
for poll in /sys/block/sr*/events_poll_msecs; do echo 250 >"$poll"; done
echo "PROBE-BEGIN"
/bin/setup-probe
echo "PROBE-END $?"
INIT
guest_finish
