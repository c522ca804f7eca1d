#include "DriveProblems.h"

#include "core/Languages.h"

#include <cerrno>

namespace quillmere {

QStringList DriveProblemTexts(const std::vector<drive::TScanProblem>& problems,
                              const Languages& languages)
{
    QStringList texts;
    for (const drive::TScanProblem& problem : problems) {
        if (problem.osError == 0)
            continue;
        const QString device = QStringLiteral("/dev/") + QString::fromStdString(problem.device);
        if (problem.osError == EACCES || problem.osError == EPERM)
            texts << languages.GetLangTextWith(11, 150, {{QStringLiteral("<#device>"), device}});
        else
            texts << languages.GetLangTextWith(11, 151,
                                               {{QStringLiteral("<#device>"), device},
                                                {QStringLiteral("<#error>"),
                                                 QString::fromStdString(problem.text)}});
    }
    return texts;
}

} // namespace quillmere
