// The disc-space display: panel colours, percentages and texts for sizes and media, on the
// widget's pixels and against the virtual recorder's discs.

#include "CompilationFixture.h"
#include "core/Languages.h"
#include "model/DiscSpace.h"
#include "windows/CompilationView.h"
#include "windows/DiscSpacePanel.h"

#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using ::testing::HasSubstr;

namespace {

constexpr int64_t kMB = 1024 * 1024;

std::bitset<43> CdDvdWriter()
{
    std::bitset<43> caps;
    for (int n : {21, 22, 23, 24, 25, 26, 27, 28})
        caps[size_t(n)] = true;
    return caps;
}

DiscSpaceInput Ready(int64_t bytes, double seconds, uint32_t freeBlocks = 359847, int type = 2)
{
    DiscSpaceInput input;
    input.sizeBytes = bytes;
    input.durationSeconds = seconds;
    input.capabilities = CdDvdWriter();
    input.medium = MediumState::Writable;
    input.freeBlocks = freeBlocks;
    input.mediumType = type;
    return input;
}

// The colour most of a panel's pixels have.
QColor Dominant(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    QMap<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor(best);
}

} // namespace

TEST(DiscSpace, PanelsFollowTheSizesAndDurations)
{
    Languages texts;
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const struct
    {
        const char* title;
        DiscSpaceInput input;
        DiscSpaceKind panel;
        uint32_t colour;
        int percent;
    } cases[] = {
        {"empty: Data CD green at 0", Ready(0, 0), kPanelDataCd, kColourGreen, 0},
        {"650 MB still green", Ready(650 * kMB, 0), kPanelDataCd, kColourGreen, 92},
        {"700.0 MB exactly is yellow, not red", Ready(700 * kMB, 0), kPanelDataCd, kColourYellow, 100},
        {"700 MB and a byte is red", Ready(700 * kMB + 1, 0), kPanelDataCd, kColourRed, 100},
        {"80 minutes of audio: yellow", Ready(0, 80 * 60), kPanelAudioCd, kColourYellow, 100},
        {"80.5 minutes: red", Ready(0, 80.5 * 60), kPanelAudioCd, kColourRed, 100},
        {"74 minutes: green", Ready(0, 74 * 60), kPanelAudioCd, kColourGreen, 92},
        {"DVD at 4.3 GB: yellow", Ready(int64_t(4.3 * 1024 * kMB), 0), kPanelDvd, kColourYellow, 98},
        {"DVD DL at 7 GB: green", Ready(7 * 1024 * kMB, 0), kPanelDvdDl, kColourGreen, 87},
        {"current: 950 of 1000 MB is yellow", Ready(950 * kMB, 0, 512000), kPanelCurrent, kColourYellow, 95},
        {"current: 900 of 1000 MB is green", Ready(900 * kMB, 0, 512000), kPanelCurrent, kColourGreen, 90},
        {"current: 1001 of 1000 MB is red", Ready(1001 * kMB, 0, 512000), kPanelCurrent, kColourRed, 100},
    };
    for (const auto& c : cases) {
        const DiscSpaceState state = ComputeDiscSpace(c.input, texts, locale);
        EXPECT_EQ(state.panels[c.panel].colour, c.colour) << c.title;
        EXPECT_EQ(state.panels[c.panel].percent, c.percent) << c.title;
    }

    // Labels and hints.
    DiscSpaceState mb1023 = ComputeDiscSpace(Ready(1023 * kMB, 0, 2295104, 11), texts, locale);
    EXPECT_EQ(mb1023.dataLabel, "<b>1023</b> MB");
    EXPECT_THAT(mb1023.panels[kPanelCurrent].hint.toStdString(), HasSubstr("1023 / 4483 MB DATA"));
    DiscSpaceState gb1 = ComputeDiscSpace(Ready(1024 * kMB, 0, 2295104, 11), texts, locale);
    EXPECT_EQ(gb1.dataLabel, "<b>1</b> GB");
    EXPECT_EQ(gb1.panels[kPanelCurrent].hint,
              "DVD + R\r\nDATA 22 %\r\n1.00 / 4.38 GB DATA\r\nAudio not Present");
    DiscSpaceState audio = ComputeDiscSpace(Ready(10 * kMB, 30 * 60), texts, locale);
    EXPECT_EQ(audio.audioLabel, "<b><font color=\"#FF0000\">30</font></b> min");
    EXPECT_EQ(audio.panels[kPanelCurrent].percentText, "<b>1</b> % / <b>37</b> %");
    EXPECT_THAT(audio.panels[kPanelCurrent].hint.toStdString(), HasSubstr("30 / 80 minutes AUDIO"));
    DiscSpaceState huge = ComputeDiscSpace(Ready(int64_t(2048) * 1024 * 1024 * kMB, 0), texts, locale);
    EXPECT_EQ(huge.dataLabel, "<b>2097152</b> GB");

    // No medium, a medium without room, a recorder that cannot write CD.
    DiscSpaceInput none = Ready(0, 0);
    none.medium = MediumState::NotReady;
    DiscSpaceState notReady = ComputeDiscSpace(none, texts, locale);
    EXPECT_EQ(notReady.panels[kPanelCurrent].colour, kColourGrey);
    EXPECT_EQ(notReady.panels[kPanelDataCd].colour, kColourGrey);
    EXPECT_TRUE(notReady.panels[kPanelCurrent].smallFont);
    EXPECT_EQ(notReady.panels[kPanelCurrent].hint, texts.GetLangText(27, 24));
    DiscSpaceInput full = Ready(0, 0, 0);
    EXPECT_EQ(ComputeDiscSpace(full, texts, locale).panels[kPanelCurrent].hint, texts.GetLangText(27, 22));
    DiscSpaceInput bdOnly = Ready(0, 0, 12219392, 14);
    bdOnly.capabilities.reset();
    bdOnly.capabilities[31] = true;
    DiscSpaceState bd = ComputeDiscSpace(bdOnly, texts, locale);
    EXPECT_FALSE(bd.panels[kPanelDataCd].visible);
    EXPECT_FALSE(bd.panels[kPanelDvd].visible);
    EXPECT_TRUE(bd.panels[kPanelBluRay].visible);
    EXPECT_THAT(bd.panels[kPanelCurrent].hint.toStdString(), HasSubstr(texts.GetLangText(27, 21).toStdString()));
}

TEST(DiscSpace, ThePanelShowsItsColoursOnScreen)
{
    Languages texts;
    DiscSpacePanel panel;
    panel.resize(900, 52);
    panel.show();
    panel.Show(ComputeDiscSpace(Ready(680 * kMB, 0, 512000), texts));
    EXPECT_EQ(Dominant(*panel.PanelFrame(kPanelDataCd)), QColor(255, 255, 0));   // yellow
    EXPECT_EQ(Dominant(*panel.PanelFrame(kPanelDvd)), QColor(0, 255, 0));        // green
    EXPECT_EQ(Dominant(*panel.PanelFrame(kPanelCurrent)), QColor(0, 255, 0));    // 680 of 1000 MB
    panel.Show(ComputeDiscSpace(Ready(1200 * kMB, 0, 512000), texts));
    EXPECT_EQ(Dominant(*panel.PanelFrame(kPanelDataCd)), QColor(255, 0, 0));
    EXPECT_EQ(Dominant(*panel.PanelFrame(kPanelCurrent)), QColor(255, 0, 0));
    EXPECT_EQ(panel.PanelFrame(kPanelCurrent)->toolTip(), panel.Shown().panels[kPanelCurrent].hint);
}

TEST(DiscSpace, TheCurrentPanelReadsTheDiscInTheVirtualRecorder)
{
    CompilationFixture f(vdrive::MediumKind::CdR);
    ASSERT_TRUE(f.Services().OpenRecorders());
    f.Write("a.bin", std::string(1 << 20, 'a'));
    f.Area().AddDroppedPaths({f.SourcePath("a.bin")});
    const PanelState& current = f.Area().DiscSpace().Shown().panels[kPanelCurrent];
    EXPECT_EQ(current.colour, kColourGreen);
    EXPECT_TRUE(current.hint.startsWith(QStringLiteral("CD R\r\n"))) << current.hint.toStdString()
                                                                  << current.percentText.toStdString();
    EXPECT_TRUE(f.Area().DiscSpace().Shown().panels[kPanelDataCd].visible);
    f.Home().Eject();
    f.Area().UpdateDiscSpace();
    EXPECT_EQ(f.Area().DiscSpace().Shown().panels[kPanelCurrent].hint, f.Text(27, 24));
    // While a job owns the drive the panel keeps what it showed.
    f.Home().Insert(vdrive::MediumKind::DvdPlusR);
    const auto token = f.Services().Job().Begin(JobKind::DataRecording);
    f.Area().UpdateDiscSpace();
    EXPECT_EQ(f.Area().DiscSpace().Shown().panels[kPanelCurrent].hint, f.Text(27, 24));
    f.Services().Job().End(token);
    f.Area().UpdateDiscSpace();
    EXPECT_TRUE(f.Area().DiscSpace().Shown().panels[kPanelCurrent].hint.startsWith(QStringLiteral("DVD + R")));
}

// For review: the compilation with the disc-space row, saved as a picture when
// QUILLMERE_SCREENSHOT_DIR names a folder (run under xvfb-run with QT_QPA_PLATFORM=xcb).
TEST(DiscSpace, ScreenshotForReview)
{
    const QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUILLMERE_SCREENSHOT_DIR not set";
    CompilationFixture f(vdrive::MediumKind::CdR);
    ASSERT_TRUE(f.Services().OpenRecorders());
    f.Write("Holiday/beach <b>bold & more.jpg", std::string(300 << 10, 'j'));
    f.Write("Holiday/.hidden-notes.txt", "n");
    f.Write("Holiday/Sub folder/clip.mkv", std::string(900 << 10, 'v'));
    f.Write("report;final.pdf", std::string(40 << 10, 'p'));
    f.Area().AddDroppedPaths({f.SourcePath("report;final.pdf"), f.SourcePath("Holiday")});
    f.Area().View().expandAll();
    f.Window().resize(950, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.Window().grab().save(folder + QStringLiteral("/compilation.png")));
}
