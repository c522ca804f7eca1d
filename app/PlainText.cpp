#include "PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace quillmere {

QString HtmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

void SetPlainText(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

QLabel* NewPlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    SetPlainText(label, text);
    return label;
}

QString PlainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace quillmere
