// The component's session import: finds the session's track on the drive and reads its tree
// with READ (10), then adds it to the compilation. What the disc claims is outside data: every
// extent is bounded by what the track really recorded and by the disc's capacity.

#include "drive/MediaType.h"
#include "drive/OpenSession.h"
#include "drive/SenseText.h"
#include "image/CompilationTree.h"
#include "image/SessionImport.h"
#include "image/TextCodec.h"
#include "recorder/DriveWaits.h"
#include "recorder/VrexBurnerPro.h"

#include <algorithm>

namespace quillmere::recorder {
namespace {

uint64_t SectorsOf(uint64_t bytes)
{
    return (bytes + image::kImportSectorSize - 1) / image::kImportSectorSize;
}

// Leaves out the files whose data does not lie wholly below `end`, with a note for each.
void DropUnrecorded(std::vector<image::ImportedEntry>& entries, uint64_t end,
                    const std::string& folder, std::vector<std::string>& notes)
{
    std::erase_if(entries, [&](image::ImportedEntry& e) {
        const std::string path = folder + "/" + image::Utf16ToUtf8(e.name);
        if (e.directory) {
            DropUnrecorded(e.children, end, path, notes);
            return false;
        }
        if (e.size == 0 || uint64_t(e.extent) + SectorsOf(e.size) <= end)
            return false;
        notes.push_back(path + ": its data (sector " + std::to_string(e.extent) + ", " +
                        std::to_string(e.size) + " bytes) lies beyond what the disc recorded (" +
                        std::to_string(end) + " sectors); left out");
        return true;
    });
}

} // namespace

bool TVrexBurnerPro::CloseIncompleteSession(std::string& note)
{
    drive::TSCSIDevice& d = m_device;
    note.clear();
    const drive::TMediaType medium = d.GetMediaType();
    if (drive::IsOverwritableMedium(medium))
        return true;
    drive::OpenSessionSteps steps;
    steps.readDiscState = [&d](uint16_t& lastTrack) -> std::optional<uint8_t> {
        if (!d.ReadDiscInformation(64))
            return std::nullopt;
        lastTrack = d.DiscInfo.LastTrackInLastSession();
        return d.DiscInfo.LastSessionState();
    };
    steps.close = [&d](uint8_t function, uint16_t number) {
        return d.CloseTrackSessionRaw(false, function, 0, uint8_t(number >> 8),
                                      uint8_t(number & 0xFF));
    };
    steps.beforeSessionClose = [&d, medium] {
        d.SetWriteParameters(false, d.BurnProof, medium, true);
    };
    steps.waitForClose = [this, &d] { PollDiscInformation(d, m_timing.longOperationPoll); };
    steps.lastSense = [&d] { return std::pair(LastAsc(d), LastAscq(d)); };
    const drive::OpenSessionOutcome outcome = drive::CloseOpenSession(steps);
    note = outcome.Note();
    if (outcome.result == drive::OpenSessionOutcome::Result::Closed)
        note += " (files whose data was not written are left out of an import)";
    return outcome.result != drive::OpenSessionOutcome::Result::NotClosed;
}

uint16_t TVrexBurnerPro::ImportSession(uint16_t session, const std::string& destinationPath)
{
    m_engine.engineStatus = int16_t(EngineStatusCode::ImportingSession);
    m_lastImportAnomalies.clear();
    std::string closing;
    if (!CloseIncompleteSession(closing)) {
        m_lastImportAnomalies.push_back(closing);
        m_engine.engineStatus = image::kStatusIdle;
        return 0;
    }
    if (!closing.empty())
        m_lastImportAnomalies.push_back(closing);

    const uint16_t sessions = m_device.GetSessionCount();
    if (session > sessions || sessions == 0) {
        m_lastImportAnomalies.push_back("the disc holds " + std::to_string(sessions) +
                                        " session(s): there is no session " +
                                        std::to_string(session));
        m_engine.engineStatus = image::kStatusIdle;
        return 0;
    }

    image::TDirEntry* destination =
        image::FindDirectory(m_engine, image::Utf8ToUtf16(destinationPath));
    if (!destination)
        destination = m_engine.root;

    const drive::TMediaType medium = m_device.GetMediaType();
    const uint32_t capacity = m_device.GetDiscCapacity();
    m_device.SetWriteParameters(m_device.TestWrite, m_device.BurnProof, medium, false);
    // The last session: an interrupted recording may have left one without a file system;
    // the newest session that has one is taken then.
    const uint16_t newest = session == 0 ? sessions : session;
    const uint16_t oldest = session == 0 ? 1 : session;
    uint16_t number = newest;
    for (; destination && number >= oldest; --number) {
        // A data session holds one track, numbered like the session.
        if (!m_device.ReadTrackInformation(number))
            continue;
        const drive::TTrackInfo& info = m_device.TrackInfo;
        const uint32_t trackStart = info.TrackStart;
        // What the track recorded: its size when closed, up to the next writable address when
        // open, up to the last recorded address where the drive gives one (a DVD-R track
        // reserved at its full size is padded when closed early: its size counts the padding);
        // never past the disc's capacity.
        uint64_t end = uint64_t(trackStart) + info.TrackSize;
        if (info.NextWritableValid() && info.NextWritableAddress >= trackStart)
            end = std::min<uint64_t>(end, info.NextWritableAddress);
        if (info.LastRecordedValid() && info.LastRecordedAddress >= trackStart)
            end = std::min<uint64_t>(end, uint64_t(info.LastRecordedAddress) + 1);
        if (capacity > 0)
            end = std::min<uint64_t>(end, capacity);
        const auto read = [this, end](uint32_t sector, std::span<uint8_t> out) {
            return sector < end && m_device.Read10(sector, 1, out);
        };
        image::ImportedSession tree = image::ReadSessionTree(read, trackStart, m_engine.iso9660v1999);
        m_lastImportAnomalies.insert(m_lastImportAnomalies.end(), tree.anomalies.begin(),
                                     tree.anomalies.end());
        if (!tree.found) {
            if (number > oldest)
                m_lastImportAnomalies.push_back("session " + std::to_string(number) +
                                                " holds no file system; the one before it is "
                                                "imported");
            continue;
        }
        DropUnrecorded(tree.entries, end, "", m_lastImportAnomalies);
        image::AddImportedTree(m_engine, *destination, tree);
        break;
    }
    m_engine.engineStatus = image::kStatusIdle;
    return number >= oldest ? number : newest;
}

} // namespace quillmere::recorder
