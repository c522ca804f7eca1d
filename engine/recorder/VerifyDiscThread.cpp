#include "recorder/VerifyDiscThread.h"

#include "recorder/DiscReadAhead.h"
#include "recorder/DriveWaits.h"
#include "recorder/MD5Stream.h"
#include "recorder/SourceDigests.h"
#include "recorder/VrexBurnerPro.h"

#include <vector>

namespace quillmere::recorder {
namespace {

// 64 KiB per READ(10): a length every drive and host adapter takes.
constexpr uint32_t kSectorsPerRead = image::kBlockSize / image::kSectorSize;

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
    m_owner.m_device.ResetTransferStats();
    m_owner.m_verifiedSectors = 0;
    const TVerifyDoneEvent handler = m_owner.OnVerifyDone;
    auto report = [&](int32_t fileId, bool failed) {
        if (!handler)
            return;
        TVrexBurnerPro* sender = &m_owner;
        DeliverEvent(m_owner.m_sink, RecorderEventKind::VerifyDone,
                     [handler, sender, fileId, failed] { handler(sender, 0, fileId, failed); });
    };
    // The readers have stopped by the time the last event goes out.
    report(-1, CompareFiles(report));
}

bool TVerifyDiscThread::CompareFiles(const std::function<void(int32_t, bool)>& report)
{
    image::TEngineState& s = m_owner.m_engine;
    drive::TSCSIDevice& d = m_owner.m_device;

    // The files with bytes to compare, in the order the loop meets them: their places on the
    // disc (the address in the file data area of this session) and the sources without a kept
    // digest.
    std::vector<std::string> toHash;
    std::vector<TDiscExtent> onDisc;
    for (const auto& entry : s.fileTable)
        if (IsVerified(*entry) && entry->size > 0) {
            toHash.push_back(entry->Md5Text().empty() ? entry->SourcePath() : std::string());
            onDisc.push_back({entry->dataAddress + s.dataAreaStart + s.startAddress, entry->size});
        }
    SourceDigests sources(std::move(toHash), s.abortFlag);

    // A drive that is briefly not ready (after the reload that ends a write) is waited for.
    const auto readSectors = [&](uint32_t sector, uint32_t sectors, std::span<uint8_t> out) {
        for (uint32_t attempt = 0; attempt < kReadyAttempts && !s.abortFlag; ++attempt) {
            if (d.Read10(sector, uint16_t(sectors), out))
                return true;
            if (!BecomingReady(d))
                return false;
            std::this_thread::sleep_for(m_owner.m_timing.busyRetry);
        }
        return false;
    };
    TDiscReadAhead disc(std::move(onDisc), kSectorsPerRead, readSectors, s.abortFlag);
    size_t nextItem = 0;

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
            const size_t item = nextItem++;
            TMD5Stream md5;
            bool finished = false;
            while (!finished) {
                std::unique_ptr<TReadPiece> piece = disc.Next();
                if (!piece || piece->item != item) {
                    interrupted = true; // the reads were abandoned on abort
                    break;
                }
                m_owner.m_verifiedSectors += piece->sectors;
                finished = piece->last;
                if (piece->failed)
                    unreadable = true;
                else
                    md5.Write({piece->data.get(), piece->size});
                disc.GiveBack(std::move(piece));
                if (finished && !unreadable)
                    discText = md5.FinishText();
                if (s.abortFlag) {
                    s.engineStatus = int16_t(EngineStatusCode::Aborted);
                    interrupted = !finished;
                    break;
                }
            }
            if (interrupted) {
                // Stopped halfway through this file: it is neither passed nor failed.
            } else if (entry.Md5Text().empty()) {
                sourceText = sources.Get(item);
                if (sourceText.empty()) {
                    s.engineStatus = int16_t(EngineStatusCode::Aborted); // abandoned, not kept
                    interrupted = s.abortFlag;
                    unreadable = true;
                } else if (sourceText == kNoDigest) {
                    unreadable = true;
                } else {
                    entry.SetMd5Text(sourceText); // kept for the next verification
                }
            } else {
                sourceText = entry.Md5Text();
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
    return anyFailed;
}

} // namespace quillmere::recorder
