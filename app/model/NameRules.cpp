#include "NameRules.h"

#include "QueueNode.h"
#include "image/TextCodec.h"

namespace quillmere {

bool IsValidName(const QString& name)
{
    if (name.size() > kMaxValidNameLength)
        return false;
    for (QChar c : name)
        if (QStringView(u"/\\*\"<>|").contains(c))
            return false;
    return true;
}

QString FoldedName(const QString& name)
{
    const std::u16string folded = image::FoldCase(
        std::u16string_view(reinterpret_cast<const char16_t*>(name.utf16()), size_t(name.size())));
    return QString::fromUtf16(folded.data(), qsizetype(folded.size()));
}

bool NameExists(const QString& name, const QueueNode& parent, const QueueNode* except)
{
    const QString key = FoldedName(name);
    for (const auto& child : parent.children)
        if (child.get() != except && child->data.Name.size() == name.size()
            && FoldedName(child->data.Name) == key)
            return true;
    return false;
}

QString CutAtCharacter(const QString& text, int count)
{
    if (count >= text.size())
        return text;
    if (count <= 0)
        return QString();
    if (text.at(count - 1).isHighSurrogate())
        --count;
    return text.left(count);
}

QString ShortenFileName(const QString& name)
{
    if (name.size() <= kMaxDiscNameLength)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    if (extension.size() >= kMaxDiscNameLength)
        return CutAtCharacter(name, kMaxDiscNameLength);
    return CutAtCharacter(name, kMaxDiscNameLength - int(extension.size())) + extension;
}

QString ShortenFolderName(const QString& name)
{
    return CutAtCharacter(name, kMaxDiscNameLength);
}

QString ReplaceForbiddenCharacters(const QString& name)
{
    QString result = name;
    result.replace(u';', u'_');
    result.replace(u'\\', u'_');
    return result;
}

QString NameOfPath(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

} // namespace quillmere
