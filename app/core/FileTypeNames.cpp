#include "core/FileTypeNames.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QStandardPaths>
#include <QStringList>
#include <QXmlStreamReader>
#include <mutex>
#include <optional>

namespace quillmere {
namespace {

struct TypeNameState
{
    std::mutex lock;
    bool systemLanguage = false;
    QStringList tags{QStringLiteral("en_US"), QStringLiteral("en")}; // most specific first
    QHash<QString, QString> descriptions;                            // by type name
};

TypeNameState& State()
{
    static TypeNameState state;
    return state;
}

// The locale of a language by its English name, as the program's language files are named.
std::optional<QLocale> LocaleOfLanguage(const QString& name)
{
    const QString wanted = name.trimmed().toUpper();
    for (int value = QLocale::AnyLanguage + 2; value <= QLocale::LastLanguage; ++value) {
        const auto language = QLocale::Language(value);
        if (QLocale::languageToString(language).toUpper() == wanted)
            return QLocale(language);
    }
    return std::nullopt;
}

// The comments of a type's shared-mime-info file: language tag -> text, "" for the
// untranslated one. Empty when there is no such file.
QHash<QString, QString> CommentsOf(const QString& typeName)
{
    QHash<QString, QString> comments;
    const QString file =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                               QStringLiteral("mime/") + typeName + QStringLiteral(".xml"));
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly))
        return comments;
    QXmlStreamReader xml(&in);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("mime-type"))
        return comments;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("comment")) {
            const QString tag = xml.attributes().value(QStringLiteral("xml:lang")).toString();
            comments.insert(tag, xml.readElementText());
        } else {
            xml.skipCurrentElement();
        }
    }
    return xml.hasError() ? QHash<QString, QString>() : comments;
}

} // namespace

void SetFileTypeLanguage(const QString& programLanguage)
{
    TypeNameState& state = State();
    const std::optional<QLocale> locale = LocaleOfLanguage(programLanguage);
    std::lock_guard guard(state.lock);
    state.descriptions.clear();
    state.systemLanguage = !locale;
    state.tags.clear();
    if (locale) {
        const QString name = locale->name(); // "de_DE", "pt_BR"
        state.tags << name << name.section(u'_', 0, 0);
    }
}

QString FileTypeDescription(const QMimeType& type)
{
    TypeNameState& state = State();
    std::lock_guard guard(state.lock);
    if (state.systemLanguage || !type.isValid())
        return type.comment();
    if (auto known = state.descriptions.constFind(type.name()); known != state.descriptions.cend())
        return *known;
    const QHash<QString, QString> comments = CommentsOf(type.name());
    QString description;
    for (const QString& tag : state.tags) {
        description = comments.value(tag);
        if (!description.isEmpty())
            break;
    }
    if (description.isEmpty())
        description = comments.value(QString());
    if (description.isEmpty())
        description = type.comment();
    state.descriptions.insert(type.name(), description);
    return description;
}

} // namespace quillmere
