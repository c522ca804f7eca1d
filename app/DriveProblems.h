#pragma once
// The log lines for drives the drive layer found but could not use: a drive that may not be
// opened names the group that grants it; other reasons are given as the system gives them.

#include "drive/ScsiDevice.h"

#include <QStringList>
#include <vector>

namespace quillmere {

class Languages;

// Only the drives of the system (an OS error); a missing virtual recorder library is not the
// user's concern while another drive serves.
QStringList DriveProblemTexts(const std::vector<drive::TScanProblem>& problems,
                              const Languages& languages);

} // namespace quillmere
