#include "recorder/VerifyDiscThread.h"

#include "recorder/MD5Stream.h"
#include "recorder/VrexBurnerPro.h"

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <unistd.h>
#include <vector>

namespace quillmere::recorder {
namespace {

constexpr uint32_t kPiece = image::kBlockSize;
constexpr const char* kNoDigest = "-";
constexpr uint64_t kConcurrentSourceBytes = 1 << 20;

uint32_t SectorsFor(uint64_t bytes)
{
    return uint32_t((bytes + image::kSectorSize - 1) / image::kSectorSize);
}

// The source's digest; "-" when it cannot be opened or read (the file then fails rather than
// stopping the verification). Empty when the job was aborted meanwhile.
std::string SourceDigest(const std::string& path, uint8_t* buffer, const std::atomic<bool>& abort)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kNoDigest;
    TMD5Stream md5;
    for (;;) {
        size_t got = 0;
        bool failed = false;
        while (got < kPiece) {
            const ssize_t n = read(fd, buffer + got, kPiece - got);
            if (n > 0)
                got += size_t(n);
            else if (n == 0)
                break;
            else if (errno != EINTR) {
                failed = true;
                break;
            }
        }
        if (failed) {
            close(fd);
            return kNoDigest;
        }
        md5.Write({buffer, got});
        if (got < kPiece)
            break;
        if (abort) {
            close(fd);
            return {};
        }
    }
    close(fd);
    return md5.FinishText();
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

    bool anyFailed = false;
    const int32_t count = int32_t(s.fileTable.size());
    for (int32_t index = 0; index < count; ++index) {
        image::TFileEntry& entry = *s.fileTable[size_t(index)];
        if (!entry.hasSourcePath || entry.IsFolder() || entry.imported)
            continue;
        std::string sourceText = "-";
        std::string discText = "-";
        if (entry.size > 0) {
            // The source is hashed beside the disc reads on a thread of its own when it is big
            // enough to be worth one: the two streams then take as long as the slower one.
            std::future<std::string> pendingSource;
            if (entry.md5Text.empty() && entry.size >= kConcurrentSourceBytes) {
                pendingSource = std::async(std::launch::async, [&entry, &s] {
                    std::vector<uint8_t> own(kPiece);
                    return SourceDigest(entry.sourcePath, own.data(), s.abortFlag);
                });
            } else if (entry.md5Text.empty()) {
                sourceText = SourceDigest(entry.sourcePath, buffer, s.abortFlag);
            } else {
                sourceText = entry.md5Text;
            }
            // The file's place on the disc: its address in the file data area of this session.
            uint32_t sector = entry.dataAddress + s.dataAreaStart + s.startAddress;
            uint64_t left = entry.size;
            TMD5Stream md5;
            while (left > 0) {
                const uint32_t piece = uint32_t(std::min<uint64_t>(left, kPiece));
                const uint32_t sectors = SectorsFor(piece);
                if (!d.Read10(sector, uint16_t(sectors),
                              {buffer, size_t(sectors) * image::kSectorSize})) {
                    m_owner.m_verifiedSectors += SectorsFor(left);
                    md5.Reset();
                    discText = kNoDigest;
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
                    break;
                }
            }
            if (pendingSource.valid())
                sourceText = pendingSource.get();
            if (entry.md5Text.empty()) {
                if (sourceText.empty()) {
                    s.engineStatus = int16_t(EngineStatusCode::Aborted); // abandoned, not kept
                    sourceText = kNoDigest;
                } else if (sourceText != kNoDigest) {
                    entry.md5Text = sourceText; // kept for the next verification
                }
            }
        }
        const bool failed =
            sourceText == kNoDigest && entry.size > 0 ? true : sourceText != discText;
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
