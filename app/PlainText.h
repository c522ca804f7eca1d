#pragma once
// Texts that come from a file name, a path, a drive answer or a server reply are shown as they
// are, never interpreted as markup.

#include <QString>

class QLabel;
class QWidget;

namespace quillmere {

// The text escaped for an HTML view.
QString HtmlEscaped(const QString& text);

// Sets a label to plain text (Qt would guess rich text from "<b>" in a name).
void SetPlainText(QLabel* label, const QString& text);
QLabel* NewPlainLabel(const QString& text, QWidget* parent = nullptr);

// A tool tip that shows the text literally.
QString PlainToolTip(const QString& text);

} // namespace quillmere
