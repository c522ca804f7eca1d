#pragma once
// Booting a guest prepared by tests/qemu/guest-common.sh: its kernel and initramfs from folder,
// the console on a file, no network, no display. Software emulation on purpose: a guest kernel
// may hang on this machine's KVM.

#include "TestSupport.h"

#include <filesystem>
#include <string>

namespace quillmere::test {

// The sh command that boots the guest in folder with the given drives (QEMU options) and kernel
// command line additions, writes its console to log and gives up after seconds.
inline std::string QemuGuestCommand(const std::filesystem::path& folder, const std::string& drives,
                                    const std::filesystem::path& log, int seconds,
                                    const std::string& append = "", int megabytes = 512)
{
    return "timeout " + std::to_string(seconds) +
           " qemu-system-x86_64 -accel tcg -nodefaults -display none -no-reboot -nic none -m " +
           std::to_string(megabytes) + " -kernel " + Quote((folder / "vmlinuz").string()) +
           " -initrd " + Quote((folder / "initramfs.gz").string()) + " -append " +
           Quote("console=ttyS0 panic=-1 quiet" + (append.empty() ? "" : " " + append)) +
           " -serial file:" + Quote(log.string()) + " -monitor none " + drives + " >/dev/null 2>&1";
}

} // namespace quillmere::test
