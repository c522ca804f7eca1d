#pragma once
// Switching the computer off at the end of a job, behind an interface so that tests never do.

#include <QString>

namespace quillmere {

class IPowerOff
{
public:
    virtual ~IPowerOff() = default;
    // False with a reason when the system refused.
    virtual bool PowerOff(QString& error) = 0;
};

// systemd-logind's PowerOff on the system bus (polkit decides whether the user may).
class LogindPowerOff final : public IPowerOff
{
public:
    bool PowerOff(QString& error) override;
};

} // namespace quillmere
