/*
 * Holds the process-wide choice between the built-in emulation and an external library in one
 * function-local static. LoadASPI settles the choice and copies the winner's entry points into the
 * active interface, which the accessors hand out by reference. Reloading, unloading or changing
 * the platform alters that same state, so a reference obtained earlier then shows the new
 * contents.
 */
#include "drive/AspiLayer.h"

namespace quillmere::drive {

namespace {

struct LayerState
{
    std::unique_ptr<InternalAspi> emulation;
    AspiInterface active;
    AspiInterface library; // keeps an external library loaded
    std::string name;
    bool initialized = false;
    bool internalFirst = true;

    InternalAspi& Emulation()
    {
        if (!emulation)
            emulation = std::make_unique<InternalAspi>(SgIoPlatform());
        return *emulation;
    }
    // Starts the emulation; one already running counts with the drives it has.
    int StartEmulation()
    {
        InternalAspi& e = Emulation();
        return e.Started() ? e.DriveCount() : e.Start();
    }
};

LayerState& State()
{
    static LayerState state;
    return state;
}

} // namespace

bool LoadASPI(bool internalFirst, const std::string& libraryPath)
{
    LayerState& s = State();
    s.initialized = false;
    s.active = {};
    s.name.clear();
    // An emulation that starts but lists no drives does not count, so the library gets its turn.
    if (internalFirst && s.StartEmulation() > 0) {
        s.active = s.Emulation().Interface();
        s.name = kInternalAspiName;
        s.initialized = true;
    }
    if (!s.initialized) {
        auto library = OpenAspiLibrary(DefaultAspiLibraryPath(libraryPath));
        if (library) {
            s.library = std::move(library.Value());
            s.active = s.library;
            s.name = kExternalAspiName;
            s.initialized = true;
        }
    }
    // With internalFirst false this is the emulation's first chance; with true it is asked once
    // more after the library failed to open.
    if (!s.initialized && s.StartEmulation() > 0) {
        s.active = s.Emulation().Interface();
        s.name = kInternalAspiName;
        s.initialized = true;
    }
    // The answer is not used: the layer stays active whatever it reports.
    if (s.initialized)
        s.active.getSupportInfo();
    s.internalFirst = internalFirst;
    return s.initialized;
}

void ReloadASPI()
{
    LayerState& s = State();
    if (s.name == kInternalAspiName)
        s.Emulation().Stop();
    else
        s.library = {};
    // The active copy shares ownership of the library with s.library, so both must be cleared
    // before the library can be closed and opened afresh.
    s.active = {};
    LoadASPI(s.internalFirst, "");
}

void UnloadASPI()
{
    LayerState& s = State();
    s.active = {};
    s.library = {};
    s.name.clear();
    s.initialized = false;
    if (s.emulation)
        s.emulation->Stop();
}

bool ASPIInitialized()
{
    return State().initialized;
}

const std::string& ActiveAspiName()
{
    return State().name;
}

const AspiInterface& ActiveAspi()
{
    return State().active;
}

bool AspiInternalFirst()
{
    return State().internalFirst;
}

InternalAspi& BuiltInAspi()
{
    return State().Emulation();
}

void SetBuiltInAspiPlatform(std::shared_ptr<PassThroughPlatform> platform)
{
    LayerState& s = State();
    // The active entry points belong to the emulation about to be replaced, so they are cleared
    // first and a layer must be loaded again. An active external library stays in use.
    if (s.name == kInternalAspiName)
        UnloadASPI();
    s.emulation = std::make_unique<InternalAspi>(std::move(platform));
}

} // namespace quillmere::drive
