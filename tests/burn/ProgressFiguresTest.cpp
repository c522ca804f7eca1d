// The progress window's arithmetic: the remaining-time estimate, the erase estimate, the
// percentages on sizes past 32 bits and the texts built from them.

#include "windows/ProgressFigures.h"
#include "windows/TimeEstimator.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(TimeEstimator, WeightsTheRecentRateAndCorrectsForTheTimeSinceTheLastIncrease)
{
    TgfglTimeEstimator estimator;
    estimator.SetMaximum(100000);
    estimator.Start(0);
    EXPECT_EQ(estimator.TimeLeft(0), -1); // no sample yet
    for (int second = 1; second <= 40; ++second)
        estimator.SetPosition(int64_t(second) * 1000, second);
    // 60,000 units to go at 1 ms each; 0.5 s have passed since the last increase, more than
    // two unit times, so they are added.
    EXPECT_NEAR(estimator.TimeLeft(40.5), 60.5, 1e-9);
    // A position that does not rise changes nothing, so the estimate grows while it stands.
    estimator.SetPosition(40000, 45);
    EXPECT_NEAR(estimator.TimeLeft(45), 65, 1e-9);
    estimator.SetPosition(100000, 46);
    EXPECT_EQ(estimator.TimeLeft(46), 0);
}

TEST(TimeEstimator, NewestSamplesWeighMost)
{
    TgfglTimeEstimator estimator;
    estimator.SetMaximum(1000);
    estimator.Start(0);
    estimator.SetPosition(10, 10); // 1 s per unit
    estimator.SetPosition(20, 11); // 0.1 s per unit, the newest
    // (31 * 0.1 + 30 * 1) / 61 per unit, 980 units; 0 s since the last increase is within two
    // unit times, so it is subtracted.
    EXPECT_NEAR(estimator.TimeLeft(11), 980 * (31 * 0.1 + 30 * 1.0) / 61, 1e-9);
}

TEST(ProgressFigures, EraseProgressFollowsMediumAndKind)
{
    struct Case
    {
        double seconds;
        double kbps;
        int medium;
        bool quick;
        int percent;
    };
    const Case cases[] = {
        {10, 1764, 2, true, 36},            // CD-R quick: round(10 * 1764 / 176.46 / 2.75)
        {10, 1764, 2, false, 4},            // CD full: k = 25
        {10, 5540, 10, true, 36},           // DVD+RW: 1385, 1.1
        {60, 5540, 10, false, 19},          // DVD full: 12.5
        {10, 8990, 16, true, 36},           // BD-RE: 4495, 0.55
        {1000, 1764, 3, true, 100},         // stops at 100
        {10, 0, 3, true, 0},                // no speed known yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(EraseProgressPercent(c.seconds, c.kbps, c.medium, c.quick), c.percent)
            << c.seconds << " s at " << c.kbps << " KB/s, medium " << c.medium;
}

TEST(ProgressFigures, PercentagesStayInRangeOnZeroAndOnLargeSizes)
{
    EXPECT_EQ(PercentOf(10, 0), 0); // before the layout
    EXPECT_EQ(PercentOf(0, 0), 0);
    // An audio CD: 846,720,000 bytes; times 100 overflows 32 bits.
    EXPECT_EQ(PercentOf(846720000, 846720000), 100);
    EXPECT_EQ(PercentOf(423360000, 846720000), 50);
    EXPECT_EQ(PercentOf(INT64_MAX - 1, INT64_MAX), 99);

    const GaugeValues audio = ScaleForGauge(423360000LL * 8, 846720000LL * 8);
    EXPECT_LE(audio.maximum, INT_MAX);
    EXPECT_EQ(audio.position * 2, audio.maximum);
    EXPECT_EQ(ScaleForGauge(5, 0).maximum, 0);
    EXPECT_EQ(ScaleForGauge(50, 10).position, 10); // clamped
}

TEST(ProgressFigures, Texts)
{
    EXPECT_EQ(SpeedFactorText(5540, 11), QStringLiteral("4.0 X "));
    EXPECT_EQ(SpeedFactorText(1764.6, 2), QStringLiteral("10.0 X "));
    EXPECT_EQ(SpeedFactorText(17980, 14), QStringLiteral("4.0 X "));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(DataAmountText(1234.5, 4482.25, english), QStringLiteral("1,234.50/4,482.25 MByte"));
}
