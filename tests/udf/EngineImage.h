#pragma once
// Images made by the engine itself, for the tests that need what the command line does not
// offer: an empty compilation, a chosen file size, a session at a start address above 0.

#include "image/EngineState.h"
#include "image/ImageExtensions.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmere::test {

class EngineImage
{
public:
    EngineImage();
    image::TEngineState& State() { return m_state; }

    // Adds a file or a folder with everything below it to the root.
    bool Add(const std::filesystem::path& source);
    // Lays the compilation out; false (and the reason in the state) when it cannot.
    bool Prepare();
    // Writes the session as a recorder would at start address base: the header with every
    // address + base, then the producer's stream. The file starts with base sectors standing
    // for the earlier sessions; with copyDescriptors they hold a copy of the session's volume
    // descriptors at 16, as a disc grown in place carries them.
    bool Write(const std::filesystem::path& out, uint32_t base = 0, bool copyDescriptors = false);
    // Writes an image file as the image command does (the engine's own writer); false when the
    // job did not start or failed.
    bool WriteImageFile(const std::filesystem::path& out);

private:
    image::TEngineState m_state;
    image::TImageExtensions m_extensions;
};

} // namespace quillmere::test
