#include "recorder/VerifyDiscThread.h"

#include "recorder/DriveWaits.h"
#include "recorder/MD5Stream.h"
#include "recorder/SourceDigests.h"
#include "recorder/VrexBurnerPro.h"

#include <vector>

namespace quillmere::recorder {
namespace {

constexpr uint32_t kPiece = image::kBlockSize;

uint32_t SectorsFor(uint64_t bytes)
{
    return uint32_t((bytes + image::kSectorSize - 1) / image::kSectorSize);
}

bool IsVerified(const image::TFileEntry& entry)
{
    return entry.hasSourcePath && !entry.IsFolder() && !entry.imported;
}

} // namespace

void TVerifyDiscThread::Start()
{
    JobThread::Start([this] { Run(); });
}

void TVerifyDiscThread::Run()
{
    image::TEngineState& s = m_owner.m_engine;
    drive::TSCSIDevice& d = m_owner.m_device;
    d.ResetTransferStats();
    m_owner.m_verifiedSectors = 0;
    if (!s.writeBuffer)
        s.writeBuffer = std::make_unique<uint8_t[]>(image::kBlockSize);
    uint8_t* buffer = s.writeBuffer.get();
    const TVerifyDoneEvent handler = m_owner.OnVerifyDone;
    auto report = [&](int32_t fileId, bool failed) {
        if (!handler)
            return;
        TVrexBurnerPro* sender = &m_owner;
        DeliverEvent(m_owner.m_sink, RecorderEventKind::VerifyDone,
                     [handler, sender, fileId, failed] { handler(sender, 0, fileId, failed); });
    };

    // Sources without a kept digest, in the order the loop meets them.
    std::vector<std::string> toHash;
    for (const auto& entry : s.fileTable)
        if (IsVerified(*entry) && entry->size > 0)
            toHash.push_back(entry->md5Text.empty() ? entry->SourcePath() : std::string());
    SourceDigests sources(std::move(toHash), s.abortFlag);
    size_t nextSource = 0;

    // A drive that is briefly not ready (after the reload that ends a write) is waited for.
    const auto readPiece = [&](uint32_t sector, uint32_t sectors) {
        for (uint32_t attempt = 0; attempt < kReadyAttempts && !s.abortFlag; ++attempt) {
            if (d.Read10(sector, uint16_t(sectors), {buffer, size_t(sectors) * image::kSectorSize}))
                return true;
            if (!BecomingReady(d))
                return false;
            std::this_thread::sleep_for(m_owner.m_timing.busyRetry);
        }
        return false;
    };

    bool anyFailed = false;
    bool interrupted = false; // a file left half-checked by an abort: no result for it
    const int32_t count = int32_t(s.fileTable.size());
    for (int32_t index = 0; index < count; ++index) {
        image::TFileEntry& entry = *s.fileTable[size_t(index)];
        if (!IsVerified(entry))
            continue;
        // Both digests stay empty for an empty file, which passes without a read; a source or a
        // disc that cannot be read leaves its side without a digest and fails the file.
        std::string sourceText;
        std::string discText;
        bool unreadable = false;
        if (entry.size > 0) {
            const size_t sourceItem = nextSource++;
            // The file's place on the disc: its address in the file data area of this session.
            uint32_t sector = entry.dataAddress + s.dataAreaStart + s.startAddress;
            uint64_t left = entry.size;
            TMD5Stream md5;
            while (left > 0) {
                const uint32_t piece = uint32_t(std::min<uint64_t>(left, kPiece));
                const uint32_t sectors = SectorsFor(piece);
                if (!readPiece(sector, sectors)) {
                    if (s.abortFlag) {
                        interrupted = true;
                        break;
                    }
                    m_owner.m_verifiedSectors += SectorsFor(left);
                    unreadable = true;
                    break;
                }
                md5.Write({buffer, piece});
                m_owner.m_verifiedSectors += sectors;
                left -= piece;
                sector += sectors;
                if (left == 0)
                    discText = md5.FinishText();
                if (s.abortFlag) {
                    s.engineStatus = int16_t(EngineStatusCode::Aborted);
                    interrupted = left > 0;
                    break;
                }
            }
            if (interrupted) {
                // Stopped halfway through this file: it is neither passed nor failed.
            } else if (entry.md5Text.empty()) {
                sourceText = sources.Get(sourceItem);
                if (sourceText.empty()) {
                    s.engineStatus = int16_t(EngineStatusCode::Aborted); // abandoned, not kept
                    interrupted = s.abortFlag;
                    unreadable = true;
                } else if (sourceText == kNoDigest) {
                    unreadable = true;
                } else {
                    entry.md5Text = sourceText; // kept for the next verification
                }
            } else {
                sourceText = entry.md5Text;
            }
        }
        if (interrupted) {
            s.engineStatus = int16_t(EngineStatusCode::Aborted);
            s.errorCode = image::kErrorAborted;
            break;
        }
        const bool failed = unreadable || sourceText != discText;
        anyFailed = anyFailed || failed;
        report(index, failed);
        if (s.abortFlag) {
            s.engineStatus = int16_t(EngineStatusCode::Aborted);
            s.errorCode = image::kErrorAborted;
            break;
        }
    }
    s.engineStatus = image::kStatusIdle;
    report(-1, anyFailed);
}

} // namespace quillmere::recorder
