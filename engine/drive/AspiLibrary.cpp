// ASPI-style libraries opened with dlopen, and the system's default back ends.

#include <dlfcn.h>

#include "drive/AspiInterface.h"
#include "drive/RequestBlock.h"
#include "drive/ScsiDevice.h"

namespace quillmere::drive {

Result<AspiInterface> OpenAspiLibrary(const std::string& path)
{
    if (path.empty())
        return MakeError(ErrorKind::InvalidInput, "no ASPI library named");
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // with a message instead of surfacing during a command.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        return MakeError(ErrorKind::Io, std::string("cannot load the ASPI library: ") +
                                            (reason ? reason : path.c_str()));
    }
    // From here an early return closes the library. On success the owner moves into the interface,
    // and the library stays loaded until the last copy of that interface is gone.
    std::shared_ptr<void> owner(handle, [](void* h) { ::dlclose(h); });
    auto* supportInfo =
        reinterpret_cast<GetASPI32SupportInfoFunction>(::dlsym(handle, "GetASPI32SupportInfo"));
    auto* sendCommand =
        reinterpret_cast<SendASPI32CommandFunction>(::dlsym(handle, "SendASPI32Command"));
    // When both entry points are absent, the message names GetASPI32SupportInfo.
    if (!supportInfo || !sendCommand)
        return MakeError(ErrorKind::InvalidInput,
                         "the library " + path + " lacks " +
                             (supportInfo ? "SendASPI32Command" : "GetASPI32SupportInfo"));
    AspiInterface aspi = MakeAspiInterface(path, supportInfo, sendCommand);
    aspi.owner = std::move(owner);
    return aspi;
}

// Pairs the SG_IO pass-through with the dlopen loader above.
DriveBackends DriveBackends::System()
{
    return DriveBackends{SgIoPlatform(), &OpenAspiLibrary};
}

} // namespace quillmere::drive
