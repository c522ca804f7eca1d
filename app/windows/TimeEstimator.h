#pragma once
// The remaining-time estimator of the progress window: the time per unit of progress is the
// weighted mean of the last 30 increases (the newest weighs most), and the estimate is corrected
// by the time since the last increase. Times are seconds from a clock the caller gives, so that
// tests can step it.

#include <cstdint>
#include <cstddef>
#include <deque>

namespace quillmere {

class TgfglTimeEstimator
{
public:
    static constexpr int kSampleCount = 30;

    // Clears the samples and starts counting from now at the current position.
    void Start(double now);
    void SetMaximum(int64_t maximum) { m_maximum = maximum; }
    // A position that does not rise changes nothing.
    void SetPosition(int64_t position, double now);

    int64_t Maximum() const { return m_maximum; }
    int64_t Position() const { return m_position; }
    double Elapsed(double now) const { return now - m_start; }
    // Seconds left; 0 at or past the maximum, -1 while no sample holds a measurable time.
    double TimeLeft(double now) const;

private:
    struct Sample
    {
        double seconds;
        int64_t gain;
    };

    int64_t m_maximum = 100;
    int64_t m_position = 0;
    double m_start = 0;
    double m_lastSampleTime = 0;
    int64_t m_lastSamplePosition = 0;
    std::deque<Sample> m_samples; // newest first
};

} // namespace quillmere
