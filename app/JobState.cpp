#include "JobState.h"

namespace quillmere {

JobState::Token JobState::Begin(JobKind kind)
{
    if (Busy() || kind == JobKind::None)
        return 0;
    m_token = ++m_lastToken;
    m_kind = kind;
    m_context = JobContext{};
    emit busyChanged(true);
    return m_token;
}

bool JobState::End(Token token)
{
    if (!IsCurrent(token))
        return false;
    m_token = 0;
    m_kind = JobKind::None;
    emit busyChanged(false);
    return true;
}

void JobState::ChangeKind(Token token, JobKind kind)
{
    if (IsCurrent(token) && kind != JobKind::None)
        m_kind = kind;
}

} // namespace quillmere
