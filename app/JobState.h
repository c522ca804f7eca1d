#pragma once
// The one record of "a job runs": every entry point that would start a job or send a drive
// command asks it first, and every end event carries the token of the job it belongs to, so that
// a late event of a job that already ended is recognised and dropped.

#include "drive/MediaType.h"

#include <QObject>
#include <QString>
#include <cstdint>

namespace quillmere {

// The progress window's job kinds.
enum class JobKind : int
{
    None = 0,
    Erase = 1,
    AudioConversion = 2,
    AudioRecording = 3,
    DataRecording = 4,
    ImageRecording = 5,
    ImageBuilding = 6,
    Verification = 7,
};

// What the running job needs to remember between its start, its events and its end step;
// shared by the flows and the progress window.
struct JobContext
{
    bool imageJob = false;
    bool audioJob = false;
    int eraseKind = 0; // 1 quick, 0 full
    uint16_t writeSpeed = 0;
    drive::TMediaType mediumType = drive::MediaNone;
    bool verifyAfterwards = false;
    bool ejectAfterwards = false;
    bool shutDownAfterwards = false;
    bool failed = false;
    QString errorText;
};

class JobState : public QObject
{
    Q_OBJECT
public:
    using Token = uint64_t;

    // Starts a job; 0 (no token) when one runs already.
    Token Begin(JobKind kind);
    // Ends the job of that token; false (and nothing changes) when it is not the running one.
    bool End(Token token);
    // Moves the running job on to another kind (a recording followed by its verification).
    void ChangeKind(Token token, JobKind kind);

    bool Busy() const { return m_token != 0; }
    JobKind Kind() const { return m_kind; }
    Token Current() const { return m_token; }
    bool IsCurrent(Token token) const { return token != 0 && token == m_token; }

    JobContext& Context() { return m_context; }
    const JobContext& Context() const { return m_context; }

    // Asks whoever runs the job to abort it (the close handler, the tray's Exit); the job still
    // ends through its own end event.
    void RequestAbort() { if (Busy()) emit abortRequested(m_kind); }

signals:
    void busyChanged(bool busy);
    void abortRequested(JobKind kind);

private:
    Token m_token = 0;
    Token m_lastToken = 0;
    JobKind m_kind = JobKind::None;
    JobContext m_context;
};

} // namespace quillmere
