#!/usr/bin/env bash
# Prepares a small Linux guest whose init runs the SG_IO probe against /dev/sr0 and powers off.
# Usage: make-sgio-guest.sh DIR PROBE. Leaves DIR/vmlinuz and DIR/initramfs.gz (see
# tests/qemu/guest-common.sh); rebuilt when the probe or this script is newer.
set -euo pipefail
source "$(dirname "$0")/../../qemu/guest-common.sh"
probe=$2
guest_begin make-sgio-guest "$1" "$probe" "$0"
guest_initrd
cp "$probe" "$guest_root/bin/sgio-probe"
guest_modules sr_mod sg virtio_pci virtio_scsi ata_piix
guest_init sr0 sr1 <<'INIT'
echo "PROBE-BEGIN"
/bin/sgio-probe
echo "PROBE-END $?"
INIT
guest_finish
