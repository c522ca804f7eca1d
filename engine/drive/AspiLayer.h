#pragma once
// The audio recorder's ASPI access, one per process: either the built-in emulation
// ("FWASPI32") or an external ASPI-style library ("WNASPI32.DLL"), chosen by LoadASPI.
// Loaded from the main thread before any recording and reloaded by the audio writer after a
// recording, while no other command is in flight.

#include "drive/AspiInterface.h"
#include "drive/InternalAspi.h"
#include "drive/PassThrough.h"

#include <memory>
#include <string>

namespace quillmere::drive {

constexpr const char* kExternalAspiName = "WNASPI32.DLL";
constexpr const char* kInternalAspiName = "FWASPI32";

// internalFirst: try the emulation before the library. An empty libraryPath means the
// default library (DefaultAspiLibraryPath). True when a layer is active.
bool LoadASPI(bool internalFirst, const std::string& libraryPath);
// Stops the emulation or frees the library, then loads again in the remembered order.
void ReloadASPI();
// Frees the library and stops the emulation.
void UnloadASPI();

bool ASPIInitialized();
// "WNASPI32.DLL", "FWASPI32", or "" when none is active.
const std::string& ActiveAspiName();
// The active layer's entry points (empty when none).
const AspiInterface& ActiveAspi();
bool AspiInternalFirst();

InternalAspi& BuiltInAspi();
// The pass-through the emulation probes (SG_IO unless a test sets another); stops it first.
void SetBuiltInAspiPlatform(std::shared_ptr<PassThroughPlatform> platform);

} // namespace quillmere::drive
