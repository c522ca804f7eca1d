#include "windows/TimeEstimator.h"

namespace quillmere {

void TgfglTimeEstimator::Start(double now)
{
    m_samples.clear();
    m_start = now;
    m_lastSampleTime = now;
    m_lastSamplePosition = m_position;
}

void TgfglTimeEstimator::SetPosition(int64_t position, double now)
{
    if (position <= m_position)
        return;
    m_position = position;
    m_samples.push_front({now - m_lastSampleTime, position - m_lastSamplePosition});
    while (m_samples.size() > size_t(kSampleCount))
        m_samples.pop_back();
    m_lastSampleTime = now;
    m_lastSamplePosition = position;
}

double TgfglTimeEstimator::TimeLeft(double now) const
{
    if (m_position >= m_maximum)
        return 0;
    double weighted = 0;
    double weights = 0;
    int index = 0;
    for (const Sample& sample : m_samples) {
        const double weight = kSampleCount + 1 - index++;
        weighted += weight * sample.seconds / double(sample.gain);
        weights += weight;
    }
    if (weighted <= 0 || weights <= 0)
        return -1;
    const double perUnit = weighted / weights;
    const double sinceLast = now - m_lastSampleTime;
    const double estimate = double(m_maximum - m_lastSamplePosition) * perUnit;
    // Within two unit times of the last increase the job is part-way through the next unit.
    return 2 * perUnit >= sinceLast ? estimate - sinceLast : estimate + sinceLast;
}

} // namespace quillmere
