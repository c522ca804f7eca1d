#pragma once
// The temporary folder in which the audio command converts its sources: created with a name of
// its own under the system's temporary folder, marked with the process that owns it, and removed
// with what the converter wrote there. Folders that earlier runs left behind (a crash, a kill)
// are swept when the next one is made.

#include "audio/conversion/WavTempFolder.h"

#include <filesystem>
#include <optional>

namespace quillmere::cli {

class AudioScratchFolder
{
public:
    // Makes the folder in parent (the system's temporary folder by default).
    explicit AudioScratchFolder(std::filesystem::path parent = {});
    ~AudioScratchFolder();
    AudioScratchFolder(const AudioScratchFolder&) = delete;
    AudioScratchFolder& operator=(const AudioScratchFolder&) = delete;

    // Null when the folder could not be made.
    conversion::WavTempFolder* Folder() { return m_folder ? &*m_folder : nullptr; }
    const std::filesystem::path& Path() const { return m_path; }

    // Removes what earlier runs of this user left in parent: folders with our prefix whose owner
    // process is gone lose their WAVE files and their mark, and then go when empty. Nothing
    // else is touched (no folder without a mark, nothing that is not a plain file).
    static size_t SweepLeftovers(const std::filesystem::path& parent);

private:
    std::optional<conversion::WavTempFolder> m_folder;
    std::filesystem::path m_path;
};

} // namespace quillmere::cli
