// Pictures of the progress window during a paced burn with verification, for review: run with
// QUILLMERE_SCREENSHOTS=FOLDER (under Xvfb for the desktop's look); skipped otherwise.

#include "BurnFixture.h"

#include <QPixmap>
#include <random>

using namespace quillmere;
using quillmere::test::BurnFixture;

namespace {

// The main window would forward its log lines; the stand-in does not, so the test does.
void ForwardLog(BurnFixture& f, int& forwarded)
{
    TFormBurnInProgress* window = TFormBurnInProgress::Current();
    for (; forwarded < f.services.logPieces.size(); ++forwarded)
        if (window)
            window->AppendLogLine(f.services.logPieces[forwarded], false, true);
}

} // namespace

TEST(ProgressScreenshots, PacedBurnWithVerification)
{
    const QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUILLMERE_SCREENSHOTS is not set";
    BurnFixture f;
    f.services.Settings().VerifyAfterBurn = true;
    f.services.Settings().EjectAfterDataBurn = true;
    ASSERT_TRUE(f.Vdrive()->SetPacing(3000).Ok());
    std::mt19937 generator(7);
    std::string bytes(6 * 1024 * 1024, '\0');
    for (char& c : bytes)
        c = char(generator());
    f.AddFolder(QStringLiteral("Holiday photos"), 0);
    for (int i = 0; i < 4; ++i)
        f.AddFile(f.Source("photos/IMG_20" + std::to_string(i) + ".jpg", bytes), 1);
    int forwarded = 0;
    f.flow.BurnData();
    auto shoot = [&](const char* name, const std::function<bool()>& when) {
        ASSERT_TRUE(quillmere::test::WaitUntil([&] {
            ForwardLog(f, forwarded);
            return when();
        }, 60000)) << name;
        TFormBurnInProgress* window = TFormBurnInProgress::Current();
        ASSERT_NE(window, nullptr);
        window->Tick();
        ForwardLog(f, forwarded);
        EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/progress-") +
                                        QString::fromLatin1(name) + QStringLiteral(".png")));
    };
    auto& burner = f.services.VrexBurner();
    shoot("data-burn", [&] {
        return burner.EngineStatus() == 1 && burner.SectorsWritten() > burner.TotalSectors() / 2;
    });
    shoot("verify", [&] {
        return burner.EngineStatus() == 10 && burner.VerifiedSectors() > 0;
    });
    ASSERT_TRUE(f.WaitForJobEnd());
}
