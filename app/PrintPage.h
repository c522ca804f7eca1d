#pragma once
// The printed list of a compilation: an HTML page built from the compilation and the print
// settings (keys 8.x). Text and attribute values are escaped, so that a name such as
// "Tom & Jerry <live>.mp3" prints as it is.

#include "CompilationSource.h"
#include "core/Settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>

namespace quillmere {

// A stored colour (R + G x 256 + B x 65536) as RRGGBB, upper case.
QString ColorToHtml(int stored);

// What a cell needs to know of the page: whether a background picture is in use, and the page
// colour (a white cell on a coloured page keeps the page colour).
struct PrintCellPage
{
    bool imageInUse = false;
    int pageColor = 16777215;
};

// One table cell: <td align valign width [bgcolor]><font style color face><strong><em><u>text
// </strong></em></u></font></td>.
QString BuildPrintCell(const QString& text, int fontColor, int background, int alignment,
                       bool underline, bool italic, bool bold, int fontSize, int width,
                       const QString& fontFace, const PrintCellPage& page);

// Largest background picture read for a page.
inline constexpr int64_t kMaxBackgroundImageBytes = 16 * 1024 * 1024;

// The picture's address when it is a regular file below the size limit that the image reader
// accepts; an empty URL otherwise (the page colour is then used).
QUrl UsableBackgroundImage(const QString& path);

struct PrintPageInput
{
    const SettingsRecord* settings = nullptr; // the 8.x values and ShowFolderSize
    QString volumeName;                       // tags already expanded
    QDateTime now;
    QString defaultFontFace;                  // for parts without a face of their own
    QUrl backgroundImage;                     // from UsableBackgroundImage, when the box is on
    QString manuallyCreatedText;              // the Path of a folder made in the compilation
    int maxRows = -1;                         // rows of the list at most (-1: all)
};

// The page, one element per line; there is no </html>, as browsers do not need it.
QStringList BuildPrintPage(const PrintPageInput& input, const ICompilationSource& compilation);

} // namespace quillmere
