// Language files: parse, look up, decode escapes, build the difference report.
#include "core/LanguageFile.h"
#include "core/Languages.h"

// Runs each input through the language file code with no check on the results, so only a crash or
// a sanitizer report marks an input as bad.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = quillmere::LanguageFile::Parse(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const auto& section : file.Sections())
        for (const auto& entry : section.entries) {
            // Looked up by name instead of read from the entry, so that Value also runs on section
            // names and keys taken from the input.
            const QString text =
                quillmere::DecodeLanguageEscapes(file.Value(section.name, entry.key));
            quillmere::ApplyPlaceholders(text,
                                         {{QStringLiteral("<#filename>"), QStringLiteral("x")}});
            quillmere::PlaceholdersIn(text);
        }
    // The parsed file stands on both sides, so one input is enough to run the comparison.
    quillmere::CheckLanguageDifferences(file, file);
    quillmere::LanguageFile::ParseText(file.ToText());
    return 0;
}
