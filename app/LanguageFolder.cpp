#include "LanguageFolder.h"

#include "core/LanguageFile.h"
#include "core/Languages.h"
#include "core/TableFile.h"

#include <QSet>
#include <cerrno>
#include <cstring>

namespace quillmere {
namespace {

Error UnsafeName(const QString& name)
{
    return MakeError(ErrorKind::InvalidInput,
                     "not a usable language name: \"" + name.toStdString() + "\"");
}

// The language's file, which must exist.
Result<std::filesystem::path> ExistingLanguageFile(const std::filesystem::path& languagesFolder,
                                                   const QString& name)
{
    if (!IsSafeLanguageName(name))
        return UnsafeName(name);
    const std::filesystem::path path = LanguageFilePath(languagesFolder, name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return MakeError(ErrorKind::InvalidInput, "no such language file: " + path.string());
    return path;
}

} // namespace

QStringList ListLanguageFiles(const std::filesystem::path& languagesFolder)
{
    QSet<QString> seen;
    QStringList names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(languagesFolder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const QString file = QString::fromStdString(it->path().filename().string());
        if (!file.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive) || file.size() <= 4)
            continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const QString name = file.chopped(4).toUpper();
        if (!IsSafeLanguageName(name) || seen.contains(name))
            continue;
        seen.insert(name);
        names.push_back(name);
    }
    names.sort();
    return names;
}

bool LanguageFileExists(const std::filesystem::path& languagesFolder, const QString& name)
{
    if (!IsSafeLanguageName(name))
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(LanguageFilePath(languagesFolder, name), ec);
}

Status WriteLanguageFile(const std::filesystem::path& languagesFolder, const QString& name,
                         const QString& text)
{
    if (!IsSafeLanguageName(name))
        return UnsafeName(name);
    const QByteArray bytes = text.toUtf8();
    return WriteFileAtomically(LanguageFilePath(languagesFolder, name),
                               std::string_view(bytes.constData(), size_t(bytes.size())));
}

Status DeleteLanguageFile(const std::filesystem::path& languagesFolder, const QString& name)
{
    auto path = ExistingLanguageFile(languagesFolder, name);
    if (!path)
        return path.GetError();
    std::error_code ec;
    if (!std::filesystem::remove(*path, ec))
        return MakeError(ErrorKind::Io, "cannot delete " + path->string() + ": " + ec.message());
    return {};
}

Result<LanguageFile> ReadLanguageFile(const std::filesystem::path& languagesFolder,
                                      const QString& name)
{
    auto path = ExistingLanguageFile(languagesFolder, name);
    if (!path)
        return path.GetError();
    return LanguageFile::Load(*path);
}

Result<std::filesystem::path> WriteDifferencesReport(const std::filesystem::path& languagesFolder,
                                                     const QString& name,
                                                     const LanguageFile& english)
{
    auto translation = ReadLanguageFile(languagesFolder, name);
    if (!translation)
        return translation.GetError();
    return SaveLanguageDifferences(languagesFolder, name,
                                   CheckLanguageDifferences(english, *translation));
}

QString ErrorMessage(const Error& error)
{
    return QString::fromStdString(error.message);
}

} // namespace quillmere
