#pragma once
// TVerifyDiscThread: compares the MD5 digest of every newly written file's source with the
// digest of the same bytes read back from the disc, raising OnVerifyDone per file and at the end.

#include "recorder/JobThread.h"

#include <cstdint>
#include <functional>

namespace quillmere::recorder {

class TVrexBurnerPro;

class TVerifyDiscThread : public JobThread
{
public:
    explicit TVerifyDiscThread(TVrexBurnerPro& owner) : m_owner(owner) {}
    ~TVerifyDiscThread() override { Join(); }
    void Start();

private:
    void Run();
    // Compares every file, reporting each; true when any failed.
    bool CompareFiles(const std::function<void(int32_t fileId, bool failed)>& report);

    TVrexBurnerPro& m_owner;
};

} // namespace quillmere::recorder
