// The component's session import: finds the session's track on the drive and reads its tree
// with READ (10), then adds it to the compilation.

#include "image/CompilationTree.h"
#include "image/SessionImport.h"
#include "image/TextCodec.h"
#include "recorder/VrexBurnerPro.h"

namespace quillmere::recorder {

uint8_t TVrexBurnerPro::ImportSession(uint8_t session, const std::string& destinationPath)
{
    m_engine.engineStatus = int16_t(EngineStatusCode::ImportingSession);
    const uint8_t number = session == 0 ? m_device.GetSessionCount() : session;

    image::TDirEntry* destination =
        image::FindDirectory(m_engine, image::Utf8ToUtf16(destinationPath));
    if (!destination)
        destination = m_engine.root;

    const drive::TMediaType medium = m_device.GetMediaType();
    m_device.SetWriteParameters(m_device.TestWrite, m_device.BurnProof, medium, false);
    // A data session holds one track, numbered like the session.
    if (destination && m_device.ReadTrackInformation(number)) {
        const uint32_t trackStart = m_device.TrackInfo.TrackStart;
        const auto read = [this](uint32_t sector, std::span<uint8_t> out) {
            return m_device.Read10(sector, 1, out);
        };
        const image::ImportedSession tree =
            image::ReadSessionTree(read, trackStart, m_engine.iso9660v1999);
        m_lastImportAnomalies = tree.anomalies;
        if (tree.found)
            image::AddImportedTree(m_engine, *destination, tree);
    }
    m_engine.engineStatus = image::kStatusIdle;
    return number;
}

} // namespace quillmere::recorder
