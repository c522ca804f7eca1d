// Whole images with the UDF bridge and El Torito, made by quillmere-cli image and by the
// engine, read by udfinfo, 7-Zip, isoinfo and xorriso.

#include "BootSector.h"
#include "EngineImage.h"
#include "UdfTestBytes.h"
#include "UdfTestTools.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillmere;
using namespace quillmere::test;

namespace {

// Gives each test an empty folder of its own and skips it unless all four reading tools are
// installed. Tests make an image through Cli or EngineImage, then judge it by the tools' output
// and by raw sectors from SectorOf.
class BridgeImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once, so the test body does not run and m_folder stays
        // empty.
        for (const char* tool : {"udfinfo", "7z", "isoinfo", "xorriso"})
            if (!HaveTool(tool))
                GTEST_SKIP() << tool << " missing";
        // The process ID and the test's name keep tests that run at the same time out of each
        // other's folders.
        m_folder = fs::path(::testing::TempDir()) /
                   ("udf-bridge-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process ID can come round again, so a folder left by an earlier run is cleared first.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip, when there is no folder to remove.
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }

    // The arguments go into a command line as they are, so callers put paths in single quotes
    // themselves.
    std::string Cli(const std::string& arguments, int* status)
    {
        return RunTool(std::string(QUILLMERE_CLI) + " image " + arguments, status);
    }

    std::string Path(const std::string& name) const { return (m_folder / name).string(); }

    fs::path m_folder;
};

// Reads one 2048-byte sector, counted from the start of the file and not of a session. Beyond the
// end of the file the buffer keeps its zeros, so a missing sector shows up as a failed comparison.
// The 64-bit sector number matters from sector 2097152 on, where the byte offset reaches 4 GiB.
std::vector<uint8_t> SectorOf(const fs::path& image, uint64_t sector)
{
    std::ifstream in(image, std::ios::binary);
    in.seekg(std::streamoff(sector * 2048));
    std::vector<uint8_t> bytes(2048);
    in.read(reinterpret_cast<char*>(bytes.data()), 2048);
    return bytes;
}

// Extracts image with 7-Zip and compares every file of source, by its path below source.
void ExpectSevenZipExtractsSource(const fs::path& image, const fs::path& source,
                                  const fs::path& out)
{
    int status = -1;
    // The option -tudf makes 7-Zip read the UDF side; the image also has an ISO 9660 tree with the
    // same files, which would hide a broken bridge.
    const std::string log =
        RunTool("7z x -tudf -y -o'" + out.string() + "' '" + image.string() + "'", &status);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_EQ(Md5Tree(out), Md5Tree(source)) << log;
}

} // namespace

TEST_F(BridgeImage, CommandLineImageReadsTheSameInUdfAndIso)
{
    const fs::path source = m_folder / "tree" / "Data";
    WriteRandomFile(source / "readme.txt", 1234, 1);
    WriteRandomFile(source / "Music" / "track one.flac", 333333, 2);
    // The euro sign lies outside Latin-1, so unlike the volume label this name does not fit in
    // 8-bit characters.
    WriteRandomFile(source / "Music" / "\xc3\x89t\xc3\xa9 \xe2\x82\xac.txt", 77, 3);
    WriteRandomFile(source / "empty.bin", 0, 4);
    WriteRandomFile(source / "Deep" / "er" / "still" / "block.bin", 65536, 5);
    const fs::path image = Path("out.iso");
    int status = -1;
    const std::string log =
        Cli("-o '" + image.string() + "' --udf --volume 'Quillmere Bridge Volume' '" +
                source.string() + "'",
            &status);
    ASSERT_EQ(status, 0) << log;

    const std::string info = RunTool("udfinfo '" + image.string() + "'", &status);
    EXPECT_EQ(status, 0) << info;
    // Longer than 15 characters and all in Latin-1: recorded whole, with compression ID 8.
    EXPECT_NE(info.find("label=Quillmere Bridge Volume\n"), std::string::npos) << info;
    EXPECT_NE(info.find("udfrev=1.50"), std::string::npos) << info;
    EXPECT_NE(info.find("numfiles=5"), std::string::npos) << info;
    // The root, Data, Music, Deep, er and still.
    EXPECT_NE(info.find("numdirs=6"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;

    const std::string list = RunTool("7z l -tudf '" + image.string() + "'", &status);
    EXPECT_EQ(status, 0) << list;
    EXPECT_NE(list.find("Data/Music/\xc3\x89t\xc3\xa9 \xe2\x82\xac.txt"), std::string::npos)
        << list;
    // The image holds Data as its top folder, so the comparison starts one level higher, at tree.
    ExpectSevenZipExtractsSource(image, m_folder / "tree", m_folder / "x");

    // The ISO 9660 side is untouched by the bridge.
    const std::string iso = RunTool("isoinfo -d -i '" + image.string() + "'", &status);
    EXPECT_EQ(status, 0) << iso;
    EXPECT_NE(iso.find("Joliet"), std::string::npos) << iso;
    const std::string report =
        RunTool("xorriso -indev '" + image.string() + "' -find / -type f 2>&1", &status);
    EXPECT_NE(report.find("'/Data/Music/track one.flac'"), std::string::npos) << report;
}

TEST_F(BridgeImage, EmptyCompilationAndTheExtraBlock)
{
    {
        // Nothing is added: an empty compilation must still give a valid image with just the root
        // directory.
        EngineImage engine;
        ASSERT_TRUE(engine.Prepare()) << engine.State().layoutError;
        const fs::path image = Path("empty.iso");
        ASSERT_TRUE(engine.Write(image));
        int status = -1;
        const std::string info = RunTool("udfinfo '" + image.string() + "'", &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_NE(info.find("numfiles=0"), std::string::npos) << info;
        EXPECT_NE(info.find("numdirs=1"), std::string::npos) << info;
        // Sectors count from 0, so the last one is totalSectors - 1. The anchor must lie exactly
        // there, and the file must end right after it.
        const uint32_t last = engine.State().totalSectors - 1;
        EXPECT_EQ(test::Le16(SectorOf(image, last), 0), 2); // closing anchor
        EXPECT_EQ(fs::file_size(image), uint64_t(engine.State().totalSectors) * 2048);
    }
    // A file whose data ends exactly on a 32-sector boundary: the closing anchor needs one more
    // sector and the image one more block.
    uint32_t dataAreaStart = 0;
    {
        // The start of the data area is known only after Prepare, so a one-byte file of the same
        // name is laid out first to learn it.
        EngineImage probe;
        WriteRandomFile(m_folder / "src" / "fill.bin", 1, 6);
        ASSERT_TRUE(probe.Add(m_folder / "src" / "fill.bin"));
        ASSERT_TRUE(probe.Prepare());
        dataAreaStart = probe.State().dataAreaStart;
    }
    // Gives 33 to 64 sectors and ends on a multiple of 32. With a start of 300, 300 % 32 is 12, so
    // 52 sectors end at 352.
    const uint32_t sectors = 64 - dataAreaStart % 32;
    // The last sector is left 100 bytes short but still occupied: 52 sectors would mean 106396
    // bytes, which round up to 52 again.
    WriteRandomFile(m_folder / "src" / "fill.bin", size_t(sectors) * 2048 - 100, 7);
    EngineImage engine;
    ASSERT_TRUE(engine.Add(m_folder / "src" / "fill.bin"));
    ASSERT_TRUE(engine.Prepare());
    // The size was worked out from the probe, so it holds only if the larger file leaves the start
    // of the data area where it was.
    ASSERT_EQ(engine.State().dataAreaStart, dataAreaStart);
    ASSERT_EQ((dataAreaStart + sectors) % 32, 0u);
    // In the example the data ends at 352, the image grows to 384 sectors and the anchor goes into
    // sector 383.
    EXPECT_EQ(engine.State().totalSectors, dataAreaStart + sectors + 32);
    const fs::path image = Path("extra.iso");
    ASSERT_TRUE(engine.Write(image));
    const std::vector<uint8_t> anchor = SectorOf(image, engine.State().totalSectors - 1);
    EXPECT_EQ(test::Le16(anchor, 0), 2);
    EXPECT_TRUE(test::TagIsSound(anchor));
    // Bytes 12 to 15 of a UDF descriptor tag hold the sector it was written for, so an anchor
    // copied from elsewhere without a new tag would fail here.
    EXPECT_EQ(test::Le32(anchor, 12), engine.State().totalSectors - 1);
    ExpectSevenZipExtractsSource(image, m_folder / "src", m_folder / "x");
}

// The image command writes the UDF metadata at its place from threads of its own while the
// header is built; the image must equal the producer's single stream byte for byte, also where
// the metadata starts inside a block, after a boot image, and where the closing anchor needs a
// block of its own.
TEST_F(BridgeImage, ImageFileWithItsMetadataWrittenApartEqualsTheStream)
{
    const fs::path tree = m_folder / "tree";
    const size_t sizes[] = {0, 1, 2047, 65537, 100000, 196608};
    for (size_t i = 0; i < std::size(sizes); ++i)
        WriteRandomFile(tree / ("f" + std::to_string(i)), sizes[i], unsigned(i));
    fs::create_directories(tree / "many");
    for (int i = 0; i < 700; ++i) // File Entries for more than one of the writer's pieces
        std::ofstream(tree / "many" / ("e" + std::to_string(i)));
    const fs::path boot = Path("boot.img");
    std::ofstream(boot, std::ios::binary) << BootImageBytes(1474560);
    // A last file that ends on a block boundary: the closing anchor takes one more block.
    const fs::path edge = m_folder / "edge";
    uint32_t dataAreaStart = 0;
    {
        WriteRandomFile(edge / "fill.bin", 1, 6);
        EngineImage probe;
        ASSERT_TRUE(probe.Add(edge / "fill.bin"));
        ASSERT_TRUE(probe.Prepare());
        dataAreaStart = probe.State().dataAreaStart;
    }
    WriteRandomFile(edge / "fill.bin", size_t(64 - dataAreaStart % 32) * 2048 - 100, 7);

    struct Case
    {
        fs::path source;
        bool boot;
    };
    for (const Case& c : {Case{tree, false}, Case{tree, true}, Case{edge / "fill.bin", false}}) {
        SCOPED_TRACE(c.source.string() + (c.boot ? " with a boot image" : ""));
        EngineImage streamed, written;
        for (EngineImage* engine : {&streamed, &written}) {
            engine->State().clock = image::TEngineClock::Fixed(1700000000, {});
            ASSERT_TRUE(engine->Add(c.source));
            if (c.boot)
                ASSERT_TRUE(image::SetBootImage(engine->State(), boot.string()).Ok());
        }
        // Both laid out before either reads a file, so that both see the same access times.
        ASSERT_TRUE(streamed.Prepare() && written.Prepare());
        ASSERT_GT(written.State().udfMetadataSectors, 0u);
        ASSERT_TRUE(streamed.Write(Path("streamed.iso")));
        ASSERT_TRUE(written.WriteImageFile(Path("written.iso")))
            << image::EngineErrorText(written.State());
        EXPECT_EQ(written.State().sectorsWritten, written.State().totalSectors);
        EXPECT_TRUE(ReadFile(Path("written.iso")) == ReadFile(Path("streamed.iso")));
    }
}

// A write of the metadata that fails ends the job as a failure naming the image, without waiting.
TEST_F(BridgeImage, FailedMetadataWriteFailsTheImageFile)
{
    fs::create_directories(m_folder / "tree");
    for (int i = 0; i < 2000; ++i)
        std::ofstream(m_folder / "tree" / ("e" + std::to_string(i)));
    EngineImage engine;
    ASSERT_TRUE(engine.Add(m_folder / "tree"));
    ASSERT_TRUE(engine.Prepare());
    const image::TEngineState& state = engine.State();
    // Room for the header and the first metadata sectors only: the file size limit refuses the
    // rest (EFBIG once the signal is ignored).
    const uint32_t metadataStart = state.dataAreaStart - state.udfMetadataSectors;
    struct rlimit old
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = rlim_t(metadataStart + 4) * 2048;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = engine.WriteImageFile(Path("limited.iso"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(state.errorCode, image::kErrorWritingFile);
    EXPECT_NE(image::EngineErrorText(state).find("limited.iso"), std::string::npos)
        << image::EngineErrorText(state);
}

TEST_F(BridgeImage, BootCatalogAsXorrisoAndIsoinfoReportIt)
{
    struct Case
    {
        size_t size;
        const char* xorrisoMedia;
        const char* isoinfoMedia;
    };
    // 2048 bytes are booted without emulation; 1474560 bytes are a 1.44 MB diskette, 2880 sectors
    // of 512. The texts are each tool's own wording for the two kinds.
    const std::vector<Case> cases = {{2048, "none", "No Emulation Boot"},
                                     {1474560, "fd1.4", "1.44MB Floppy"}};
    WriteRandomFile(m_folder / "Data" / "file.txt", 500, 8);
    for (const Case& c : cases) {
        const fs::path boot = Path("boot-" + std::to_string(c.size) + ".img");
        std::ofstream(boot, std::ios::binary) << BootImageBytes(c.size);
        const fs::path image = Path("boot-" + std::to_string(c.size) + ".iso");
        int status = -1;
        const std::string log = Cli("-o '" + image.string() + "' --udf --boot '" + boot.string() +
                                        "' '" + (m_folder / "Data").string() + "'",
                                    &status);
        ASSERT_EQ(status, 0) << log;

        const std::string report =
            RunTool("xorriso -indev '" + image.string() + "' -report_el_torito plain", &status);
        EXPECT_EQ(status, 0) << report;
        const std::vector<uint8_t> record = SectorOf(image, 17);
        // The boot record in sector 17 holds the catalog's sector at byte 71. Following that
        // pointer, instead of asking the engine, checks the chain a BIOS would take.
        const std::vector<uint8_t> catalog = SectorOf(image, test::Le32(record, 71));
        // The catalog begins with a 32-byte validation entry; the default entry after it has the
        // image's sector at its byte 8, hence 40.
        const uint32_t imageSector = test::Le32(catalog, 40);
        EXPECT_NE(report.find("El Torito catalog  : " + std::to_string(test::Le32(record, 71))),
                  std::string::npos)
            << report;
        const std::string media = std::string(c.xorrisoMedia);
        // The media column is aligned to the right over 7 characters: three spaces before none,
        // two before fd1.4.
        EXPECT_NE(report.find("El Torito boot img :   1  BIOS  y" +
                              std::string(7 - media.size(), ' ') + media),
                  std::string::npos)
            << report;
        // The space before and the line end after the number keep it from matching as part of a
        // longer one.
        EXPECT_NE(report.find(" " + std::to_string(imageSector) + "\n"), std::string::npos)
            << report;

        const std::string info = RunTool("isoinfo -d -i '" + image.string() + "'", &status);
        EXPECT_NE(info.find("El Torito VD version 1 found"), std::string::npos) << info;
        EXPECT_NE(info.find(c.isoinfoMedia), std::string::npos) << info;
        EXPECT_NE(info.find("Bootoff"), std::string::npos) << info;
        // The boot image lies where the catalog says, byte for byte.
        const std::vector<uint8_t> first = SectorOf(image, imageSector);
        // Only the first sector is compared; for the diskette image it holds the boot code and the
        // signature.
        EXPECT_EQ(std::string(first.begin(), first.end()), BootImageBytes(c.size).substr(0, 2048));
        // UDF and boot image together still read.
        EXPECT_EQ(RunTool("udfinfo '" + image.string() + "' >/dev/null", &status), "");
        EXPECT_EQ(status, 0);
    }
}

TEST_F(BridgeImage, RefusesABootImageOfAnotherSize)
{
    const fs::path boot = Path("odd.img");
    // 4096 bytes fit neither accepted size. The message has to name both the size found and a
    // permitted one.
    std::ofstream(boot, std::ios::binary) << std::string(4096, '\0');
    WriteRandomFile(m_folder / "Data" / "file.txt", 10, 9);
    int status = -1;
    const std::string log = Cli("-o '" + Path("odd.iso") + "' --boot '" + boot.string() + "' '" +
                                    (m_folder / "Data").string() + "'",
                                &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(log.find("4096 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("2048"), std::string::npos) << log;
    // A refused boot image must not leave an output file behind.
    EXPECT_FALSE(fs::exists(Path("odd.iso")));
}

TEST_F(BridgeImage, AppendedSessionPointsWhereThingsAre)
{
    WriteRandomFile(m_folder / "Data" / "a.txt", 5000, 10);
    WriteRandomFile(m_folder / "Data" / "Sub" / "b.bin", 100000, 11);
    const fs::path boot = Path("boot.img");
    std::ofstream(boot, std::ios::binary) << BootImageBytes(2048);
    EngineImage engine;
    ASSERT_TRUE(engine.Add(m_folder / "Data"));
    ASSERT_TRUE(SetBootImage(engine.State(), boot.string()).Ok());
    ASSERT_TRUE(engine.Prepare());
    // The session is written as if it began at sector 7000 of a disc, so its own sector 17 is
    // found at 7017 in the file.
    const uint32_t base = 7000;
    const fs::path disc = Path("disc.img");
    ASSERT_TRUE(engine.Write(disc, base, true));

    // Boot record and catalog carry absolute sectors.
    const std::vector<uint8_t> record = SectorOf(disc, base + 17);
    // The engine's state counts sectors from the start of the session, while the disc needs them
    // from its own start. A pointer written without the base would be 7000 sectors too low.
    EXPECT_EQ(test::Le32(record, 71), base + engine.State().bootCatalogSector);
    const std::vector<uint8_t> catalog = SectorOf(disc, base + engine.State().bootCatalogSector);
    EXPECT_EQ(test::Le32(catalog, 40), base + engine.State().bootImageSector);
    int status = -1;
    const std::string report =
        RunTool("xorriso -indev '" + disc.string() + "' -report_el_torito plain", &status);
    EXPECT_NE(report.find("El Torito boot img :   1  BIOS  y   none"), std::string::npos) << report;
    EXPECT_NE(report.find(std::to_string(base + engine.State().bootImageSector)), std::string::npos)
        << report;

    // The start block tells udfinfo which session to read; the UDF structures are looked for
    // relative to it.
    const std::string info = RunTool(
        "udfinfo --startblock=" + std::to_string(base) + " '" + disc.string() + "'", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("numfiles=2"), std::string::npos) << info;
    // The partition starts right after the anchor at sector 256 of the session, so 7257 is
    // expected here.
    EXPECT_NE(info.find("start=" + std::to_string(base + 257) + ", blocks="), std::string::npos)
        << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
}
