// The English table must hold every text the program looks up, and every translation must hold
// every English key with the same placeholders.

#include "TestFolder.h"
#include "core/Languages.h"
#include "core/Settings.h"

#include <QRegularExpression>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

using namespace quillmere;

namespace {

// Every literal look-up "GetLangText(S, K" or "GetLangTextWith(S, K" in the program's sources.
std::set<std::pair<int, int>> LookupsInSources()
{
    // Only calls with two literal numbers match. White space, line breaks included, may stand
    // around them, so wrapped calls are found, but a call that passes a variable as its key is
    // not.
    static const QRegularExpression call(
        QStringLiteral(R"(GetLangText(?:With)?\s*\(\s*(\d+)\s*,\s*(\d+))"));
    std::set<std::pair<int, int>> found;
    const std::filesystem::path root = QUILLMERE_SOURCE_DIR;
    for (const char* folder : {"app", "cli"}) {
        std::error_code ec;
        // If a folder cannot be opened, the error code makes this the end iterator and the loop is
        // skipped without an exception.
        for (auto it = std::filesystem::recursive_directory_iterator(root / folder, ec);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            const auto extension = it->path().extension();
            if (extension != ".cpp" && extension != ".h")
                continue;
            std::ifstream in(it->path());
            const std::string content((std::istreambuf_iterator<char>(in)), {});
            for (auto match = call.globalMatch(QString::fromStdString(content)); match.hasNext();) {
                auto m = match.next();
                // Being a set, the result holds each section and key pair once, however often the
                // sources use it.
                found.insert({m.captured(1).toInt(), m.captured(2).toInt()});
            }
        }
    }
    return found;
}

} // namespace

TEST(LanguageCoverage, EnglishHasEveryTextTheProgramLooksUp)
{
    Languages texts;
    std::set<std::pair<int, int>> wanted = LookupsInSources();
    // These keys come from a table and not from literals in a call, so the source scan cannot see
    // them and they are added by hand.
    for (const ConfirmationTexts& question : kConfirmationTexts) {
        wanted.insert({17, question.titleKey});
        wanted.insert({17, question.textKey});
    }
    for (int key = 0; key <= 3; ++key)
        wanted.insert({17, key}); // the dialog's buttons and its box
    for (const auto& [section, key] : wanted) {
        // GetLangText answers with the two numbers, such as "11-999", when it has no text. Getting
        // anything else back shows that the English text exists.
        const QString fallback = QString::number(section) + u'-' + QString::number(key);
        EXPECT_NE(texts.GetLangText(section, key), fallback)
            << "no English text for section " << section << " key " << key;
    }
}

TEST(LanguageCoverage, EveryTranslationHasEveryKeyWithTheSamePlaceholders)
{
    const LanguageFile english = LanguageFile::Parse(BuiltInLanguageFile(kEnglishLanguage));
    // With an empty English table the loops below would compare nothing and the test would pass.
    ASSERT_FALSE(english.IsEmpty());
    const QStringList names = BuiltInLanguageNames();
    for (const char* required : {"FRENCH", "GERMAN", "SPANISH", "ITALIAN", "PORTUGUESE"})
        EXPECT_TRUE(names.contains(required)) << required;
    for (const QString& name : names) {
        if (name == kEnglishLanguage)
            continue;
        const LanguageFile translation = LanguageFile::Parse(BuiltInLanguageFile(name));
        QStringList gaps;
        // The report also has a "Section [1] OK" line for each complete section, and blank lines
        // between sections. Leaving those out keeps only the headings of incomplete sections and
        // their missing entries.
        for (const QString& line : CheckLanguageDifferences(english, translation))
            if (!line.isEmpty() && !line.startsWith(QStringLiteral("Section [")))
                gaps.push_back(line);
        EXPECT_TRUE(gaps.isEmpty()) << name.toStdString() << " lacks texts:\n"
                                    << gaps.join(u'\n').toStdString();
        for (const LanguageFile::Section& section : english.Sections()) {
            for (const LanguageFile::Entry& entry : section.entries) {
                // Both lists are sorted because a translation may need its placeholders in another
                // order. PlaceholdersIn gives names in lower case and once each, so differences in
                // case or in the number of repeats do not count here.
                QStringList expected = PlaceholdersIn(entry.value);
                QStringList actual = PlaceholdersIn(translation.Value(section.name, entry.key));
                expected.sort();
                actual.sort();
                EXPECT_EQ(actual, expected)
                    << name.toStdString() << " [" << section.name.toStdString() << "] "
                    << entry.key.toStdString();
            }
        }
        // Keys a translation has that English does not are mistakes in the key numbers.
        for (const LanguageFile::Section& section : translation.Sections())
            for (const LanguageFile::Entry& entry : section.entries)
                EXPECT_TRUE(english.Contains(section.name, entry.key))
                    << name.toStdString() << " has an extra key [" << section.name.toStdString()
                    << "] " << entry.key.toStdString();
    }
}
