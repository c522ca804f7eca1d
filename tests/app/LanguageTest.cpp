#include "TestFolder.h"
#include "core/FileTypeNames.h"
#include "core/Languages.h"

#include <QLocale>
#include <QMimeDatabase>
#include <fstream>
#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// Binary mode keeps the line ends exactly as given. The temporary stream closes before the
// function returns, so the file can be read straight away.
void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(LanguageFile, ReadsSectionsKeysCommentsAndLineEnds)
{
    // One text gathers the odd cases: a byte order mark, an entry before any section, spaces
    // around a key and a section name, a repeated key, a line without an equals sign and both
    // kinds of line end.
    const LanguageFile file =
        LanguageFile::Parse(QByteArray("\xef\xbb\xbf"
                                       "stray=before any section\r\n"
                                       "[11]\r\n"
                                       "// Placeholders: <#filename>\r\n"
                                       "0=Ready\r\n"
                                       " 84 =Error File: \"<#filename>\"\r\n"
                                       "5=\r\n"
                                       "0=second copy is ignored\r\n"
                                       "no equals sign\r\n"
                                       "[ 3 ]\n"
                                       "18=Language already exists. Overwrite? \n"
                                       "[99]\n"
                                       "1=a=b\n"));
    EXPECT_EQ(file.Value(11, 0), "Ready");
    EXPECT_EQ(file.Value(11, 84), "Error File: \"<#filename>\"");
    // Value gives an empty string both for an empty entry and for a missing one, so Contains is
    // needed to tell them apart.
    EXPECT_TRUE(file.Contains("11", "5"));
    EXPECT_EQ(file.Value(11, 5), "");
    EXPECT_EQ(file.Value(3, 18), "Language already exists. Overwrite? "); // trailing space kept
    EXPECT_EQ(file.Value(99, 1), "a=b");
    EXPECT_EQ(file.Value(1, 0), "");
    ASSERT_EQ(file.Sections().size(), 3u);
    EXPECT_EQ(file.Sections()[0].entries.size(), 4u);
    // Comments, stray lines and headings are counted too, but the final line end does not add an
    // empty thirteenth line.
    EXPECT_EQ(file.Lines().size(), 12u);
    EXPECT_EQ(file.Lines()[3], "0=Ready"); // line ends removed
    // This line ended in a bare line feed in the input; writing gives it a carriage return as
    // well.
    EXPECT_TRUE(file.ToText().endsWith("1=a=b\r\n"));
}

TEST(LanguageFile, NonUtf8FilesAreReadAsWindows1252)
{
    // The bytes C9, 93, 80 and 94 do not form valid UTF-8 here, so the text is read as
    // Windows-1252. The quotes and the euro sign tell that apart from Latin-1, where 93, 80 and 94
    // are control characters.
    const LanguageFile file =
        LanguageFile::Parse(QByteArray("[4]\n3=CR\xc9\xc9 MANUELLEMENT \x93\x80\x94\n"));
    EXPECT_EQ(file.Value(4, 3), QString::fromUtf8("CRÉÉ MANUELLEMENT “€”"));
    const LanguageFile utf8 = LanguageFile::Parse(QByteArray("[4]\n3=日本語\n"));
    EXPECT_EQ(utf8.Value(4, 3), QString::fromUtf8("日本語"));
}

TEST(LanguageFile, EscapesAndPlaceholderNames)
{
    // Decoding makes a single pass: "%250D" becomes "%0D" and is not decoded again into a carriage
    // return. A percent sign that starts no known escape stays as it is.
    const struct
    {
        const char* raw;
        const char* decoded;
    } cases[] = {
        {"a%0Db", "a\rb"}, {"a%0d%0Ab", "a\r\nb"},   {"100%25", "100%"},
        {"%250D", "%0D"},  {"50 % off", "50 % off"}, {"%0x", "%0x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeLanguageEscapes(c.raw), c.decoded) << c.raw;
    // Names come back in lower case, once each, in order of first appearance. The <b> tag is
    // passed over because it has no "#".
    EXPECT_EQ(PlaceholdersIn("<#SizeAuto> of <#files>, <#sizeauto> <b>x</b>"),
              QStringList({"<#sizeauto>", "<#files>"}));
}

TEST(Languages, LookupFallsBackToEnglishAndToTheNumbers)
{
    TestFolder folder;
    const auto languages = folder / "languages";
    // Key 66 is present but empty and key 84 is absent, to show that both fall back to English.
    WriteText(languages / "FRENCH.ini", "[11]\n0=Prêt\n66=\n[17]\n23=Sessions%0D%0Atrouvées\n");
    Languages texts;
    QString setting = "ENGLISH";
    int stores = 0;
    // The callback stands for saving the configuration. Counting its calls shows that one change
    // of language stores the setting once.
    auto outcome = texts.ChangeLanguage("french", true, languages, setting, [&] {
        ++stores;
        return Status{};
    });
    EXPECT_TRUE(outcome.languageSet);
    EXPECT_EQ(setting, "FRENCH");
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(texts.CurrentLanguage(), "FRENCH");
    EXPECT_EQ(texts.GetLangText(11, 0), QString::fromUtf8("Prêt"));
    EXPECT_EQ(texts.GetLangText(11, 84),
              "Error File: \"<#filename>\" is larger than 4294967296 Bytes. Files larger than 4.2 "
              "GB are not supported.");
    EXPECT_EQ(texts.GetLangText(11, 66), "Please insert a Disc!!!"); // empty: English
    // Neither the translation nor English has this key, so the numbers are the text.
    EXPECT_EQ(texts.GetLangText(11, 999), "11-999");
    EXPECT_EQ(texts.GetLangText(17, 23), QString::fromUtf8("Sessions\r\ntrouvées"));
    // Keys 0 and 3 differ only in the trailing space, which must survive the look-up.
    EXPECT_EQ(texts.GetLangText(0, 0), "Quillmere DVD Burning ");
    EXPECT_EQ(texts.GetLangText(0, 3), "Quillmere DVD Burning");
    EXPECT_EQ(texts.GetLangText(0, 7), "0-7");
    // English was exported on the way.
    EXPECT_TRUE(std::filesystem::exists(languages / "ENGLISH.ini"));

    // Back to English: every text from the English table.
    texts.ChangeLanguage("ENGLISH", false, languages, setting, {});
    EXPECT_EQ(setting, "ENGLISH");
    EXPECT_EQ(texts.GetLangText(11, 0), "Ready");
}

TEST(Languages, MissingUnsafeOrUnreadableFiles)
{
    TestFolder folder;
    const auto languages = folder / "languages";
    Languages texts;
    QString setting = "GERMAN"; // configured, but its file was deleted
    // A missing file leaves the configured name alone, while the texts shown are English.
    auto missing = texts.ChangeLanguage("GERMAN", true, languages, setting, {});
    EXPECT_FALSE(missing.languageSet);
    EXPECT_EQ(setting, "GERMAN");
    EXPECT_EQ(texts.GetLangText(11, 0), "Ready");

    // The file really exists one level above the languages folder, so the refusal below is due to
    // the name and not to a missing file.
    WriteText(folder / "secret.ini", "[11]\n0=outside\n");
    auto escaped = texts.ChangeLanguage("../secret", false, languages, setting, {});
    EXPECT_FALSE(escaped.languageSet);
    EXPECT_EQ(texts.GetLangText(11, 0), "Ready");

    // A file that cannot be read falls back to English.
    std::filesystem::create_directories(languages / "BROKEN.ini" / "is-a-folder");
    WriteText(languages / "HUGE.ini", "[11]\n0=x\n");
    // Growing the file to one byte over the limit tests the size check without writing that much
    // text.
    std::filesystem::resize_file(languages / "HUGE.ini", LanguageFile::kMaxFileSize + 1);
    auto huge = texts.ChangeLanguage("HUGE", false, languages, setting, {});
    // Here the fallback itself counts as a language being set: the status holds the error and the
    // setting changes to English. A folder named like a language file, tried below, sets no
    // language at all.
    EXPECT_TRUE(huge.languageSet);
    EXPECT_FALSE(huge.status);
    EXPECT_EQ(setting, "ENGLISH");
    auto folderNamed = texts.ChangeLanguage("BROKEN", false, languages, setting, {});
    EXPECT_FALSE(folderNamed.languageSet);
}

TEST(Languages, PlaceholdersReplaceIgnoringCaseInListOrder)
{
    TestFolder folder;
    const auto languages = folder / "languages";
    WriteText(languages / "ITALIAN.ini", "[11]\n84=Errore: \"<#FileName>\" troppo grande\n");
    Languages texts;
    QString setting;
    texts.ChangeLanguage("ITALIAN", false, languages, setting, {});
    EXPECT_EQ(texts.GetLangTextWith(11, 84, {{"<#filename>", "/media/a.iso"}}),
              "Errore: \"/media/a.iso\" troppo grande");
    // A value may hold a later name: the replacements run strictly in list order.
    EXPECT_EQ(ApplyPlaceholders("<#a> <#b>", {{"<#a>", "<#b>"}, {"<#b>", "x"}}), "x x");
    // In this order "<#b>" becomes "x" first, giving "<#a> x", and then "<#a>" becomes "<#b>",
    // which nothing replaces any more. In the order above, both names end up as "<#b>" before the
    // second step turns them into "x x".
    EXPECT_EQ(ApplyPlaceholders("<#a> <#b>", {{"<#b>", "x"}, {"<#a>", "<#b>"}}), "<#b> x");
}

TEST(Languages, ExportEnglishWritesTheWholeTable)
{
    TestFolder folder;
    Languages texts;
    ASSERT_TRUE(texts.ExportEnglish(folder.Path()));
    auto exported = LanguageFile::Load(folder / "ENGLISH.ini");
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->Lines(), texts.English().Lines());
    // Load removes line ends, so the raw bytes are read again to check that the export uses
    // carriage return and line feed.
    std::ifstream in(folder / "ENGLISH.ini", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find("[11]\r\n"), std::string::npos);
}

TEST(Languages, CheckReportListsMissingKeysPerSection)
{
    const LanguageFile english = LanguageFile::ParseText("[1]\n0=Invalid\n1=Exists\n"
                                                         "[12]\n0=Progress\n1=Buffer\n2=Soft\n"
                                                         "[13]\n0=Shutdown\n");
    // Key 1 of section 12 holds only spaces, which counts as missing just like the absent keys 0
    // and 2.
    const LanguageFile translation =
        LanguageFile::ParseText("[1]\n0=Non valido\n1=Esiste\n[12]\n1=  \n[13]\n0=Spegnimento\n");
    const QStringList report = CheckLanguageDifferences(english, translation);
    // Missing entries are listed with their English text, ready to be translated. Each section's
    // part ends with an empty line.
    EXPECT_EQ(report, QStringList({"Section [1] OK", "", "[12]", "0=Progress", "1=Buffer", "2=Soft",
                                   "", "Section [13] OK", ""}));
    TestFolder folder;
    auto path = SaveLanguageDifferences(folder.Path(), "italian", report);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "Differences_ITALIAN.txt");
    std::ifstream in(*path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    // The first 20 characters are the 14 of the first line, two line ends of two characters each,
    // and the start of the "[12]" heading.
    EXPECT_EQ(content.substr(0, 20), "Section [1] OK\r\n\r\n[1");
}

// A file type's description in the program's language: the translation where the machine has
// one (as Qt gives it with that language as the default locale), the untranslated one for
// English, and Qt's own (the system's) for a language name that is no language.
TEST(Languages, FileTypesAreDescribedInTheProgramsLanguage)
{
    const QMimeType plain = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain"));
    const auto inLocale = [&](QLocale::Language language) {
        const QLocale before;
        QLocale::setDefault(QLocale(language));
        const QString text = plain.comment();
        QLocale::setDefault(before);
        return text;
    };
    const struct
    {
        const char* language;
        QString expected;
    } cases[] = {
        {"GERMAN", inLocale(QLocale::German)},
        {"Spanish", inLocale(QLocale::Spanish)},
        {"ENGLISH", inLocale(QLocale::English)},
        {"MY OWN TRANSLATION", plain.comment()},
    };
    for (const auto& c : cases) {
        SetFileTypeLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(FileTypeDescription(plain).toStdString(), c.expected.toStdString()) << c.language;
    }
    SetFileTypeLanguage(QStringLiteral("ENGLISH"));
}
