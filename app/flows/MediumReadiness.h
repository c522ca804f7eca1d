#pragma once
// Whether the selected drive holds a medium that can be written now: TEST UNIT READY passes and
// the drive reports a write speed for it (some drives need a moment after becoming ready).

namespace quillmere {

class IMainWindowServices;

namespace recorder {
class TVrexBurnerPro;
}

// The test alone: never loads the tray, shows nothing.
bool MediumIsReady(recorder::TVrexBurnerPro& burner);

// The test; when it fails the tray is loaded and the test repeated, and when it still fails the
// user is told "Please insert a Disc!!!". False then.
bool EnsureMediumReady(IMainWindowServices& services);

} // namespace quillmere
