#include "PrintPage.h"

#include "core/TextHelpers.h"
#include "model/NodeDetails.h"

#include <QFileInfo>
#include <QImageReader>
#include <array>
#include <vector>

namespace quillmere {
namespace {

QString Quoted(const QString& value)
{
    return u'"' + value.toHtmlEscaped() + u'"';
}

QString Attribute(const char* name, const QString& value)
{
    return QLatin1String(name) + u'=' + Quoted(value);
}

// A copy: the source's node data is valid only during its visit.
struct Row
{
    QueueNodeData data;
    int64_t folderSize = 0;
};

QString ColumnText(size_t column, const Row& row, const PrintPageInput& input)
{
    QueueNodeData data = row.data;
    const bool userFolder = data.IsFolder && data.Path.isEmpty();
    if (userFolder) {
        data.Attributes = kAttributeFolder;
    } else if (!data.DetailsLoaded && (column == kPrintType || column == kPrintModified || column == kPrintAttributes)) {
        // Items never drawn in the compilation view have not read their details yet.
        if (const std::optional<NodeDetails> details = ReadNodeDetails(data.Path, data.IsFolder)) {
            data.TypeName = details->typeName;
            data.Attributes = details->attributes;
            data.Modified = details->modified;
        }
    }
    switch (column) {
    case kPrintName:
        return data.Name;
    case kPrintPath:
        return userFolder ? input.manuallyCreatedText : data.Path;
    case kPrintSizeDuration:
        if (data.IsFolder)
            return input.settings->ShowFolderSize ? FormatSize(kUnitAuto, 2, row.folderSize) : QString();
        if (data.Duration > -1) {
            const DurationParts parts = SplitDuration(data.Duration);
            return FormatSize(kUnitAuto, 2, data.Size) + QStringLiteral(" - ") + parts.minutes
                   + u'.' + parts.seconds + u'.' + parts.milliseconds;
        }
        return FormatSize(kUnitAuto, 2, data.Size);
    case kPrintType:
        return data.TypeName;
    case kPrintModified:
        return data.Modified > 0 ? ModifiedText(data.Modified, QStringLiteral("dd/MM/yyyy hh:mm:ss")) : QString();
    case kPrintAttributes:
        return AttributeLetters(data.Attributes);
    default:
        return {};
    }
}

} // namespace

QString ColorToHtml(int stored)
{
    const auto byte = [stored](int shift) {
        return QStringLiteral("%1").arg((uint32_t(stored) >> shift) & 0xFF, 2, 16, QLatin1Char('0'));
    };
    return (byte(0) + byte(8) + byte(16)).toUpper();
}

namespace {

// Everything of a cell but its text: the same for every cell of a column.
struct CellFrame
{
    QString opening;
    QString closing;
};

CellFrame PrintCellFrame(int fontColor, int background, int alignment, bool underline, bool italic, bool bold,
                         int fontSize, int width, const QString& fontFace, const PrintCellPage& page)
{
    static const std::array<const char*, 3> kAlign{"left", "center", "right"};
    constexpr int kWhite = 16777215;
    CellFrame frame;
    QString& cell = frame.opening;
    cell = QStringLiteral("<td ");
    cell += Attribute("align", QLatin1String(kAlign[size_t(std::clamp(alignment, 0, 2))]));
    cell += u' ' + Attribute("valign", QStringLiteral("top")) + u' '
            + Attribute("width", QString::number(width) + u'%') + u' ';
    if (!page.imageInUse && (background != kWhite || page.pageColor == kWhite))
        cell += Attribute("bgcolor", u'#' + ColorToHtml(background));
    cell += QStringLiteral("><font ")
            + Attribute("style", QStringLiteral("font-size:") + QString::number(fontSize) + QStringLiteral("pt"))
            + u' ' + Attribute("color", u'#' + ColorToHtml(fontColor)) + u' ' + Attribute("face", fontFace)
            + u'>';
    if (bold) {
        cell += QStringLiteral("<strong>");
        frame.closing += QStringLiteral("</strong>");
    }
    if (italic) {
        cell += QStringLiteral("<em>");
        frame.closing += QStringLiteral("</em>");
    }
    if (underline) {
        cell += QStringLiteral("<u>");
        frame.closing += QStringLiteral("</u>");
    }
    frame.closing += QStringLiteral("</font></td>");
    return frame;
}

} // namespace

QString BuildPrintCell(const QString& text, int fontColor, int background, int alignment,
                       bool underline, bool italic, bool bold, int fontSize, int width,
                       const QString& fontFace, const PrintCellPage& page)
{
    const CellFrame frame =
        PrintCellFrame(fontColor, background, alignment, underline, italic, bold, fontSize, width, fontFace, page);
    return frame.opening + text.toHtmlEscaped() + frame.closing;
}

QUrl UsableBackgroundImage(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // A device or pipe (/dev/zero) is never read, nor a huge file.
    if (!info.isFile() || info.size() <= 0 || info.size() > kMaxBackgroundImageBytes)
        return {};
    QImageReader reader(info.absoluteFilePath());
    if (!reader.canRead())
        return {};
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

QStringList BuildPrintPage(const PrintPageInput& input, const ICompilationSource& compilation)
{
    const SettingsRecord& s = *input.settings;
    const auto& parts = s.PrintElements;
    const QString tableAttributes = Attribute("border", QString::number(s.PrintCellBorder)) + u' '
                                    + Attribute("cellpadding", QString::number(s.PrintCellPadding)) + u' '
                                    + Attribute("cellspacing", QString::number(s.PrintCellSpacing));
    const bool imageInUse = input.backgroundImage.isValid();
    const QString imageAttribute =
        imageInUse ? Attribute("background", input.backgroundImage.toString(QUrl::FullyEncoded)) : QString();
    const QString colorAttribute =
        imageInUse ? QString() : Attribute("bgcolor", u'#' + ColorToHtml(s.PrintPageBackground));
    const PrintCellPage page{imageInUse, s.PrintPageBackground};

    std::vector<size_t> columns;
    for (size_t c = kPrintName; c <= kPrintAttributes; ++c)
        if (parts[c].Included)
            columns.push_back(c);
    const int width = 100 / std::max<int>(1, int(columns.size()));
    const auto face = [&](const PrintElement& e) {
        return e.FontName.isEmpty() ? input.defaultFontFace : e.FontName;
    };
    const auto frameOf = [&](const PrintElement& e, int cellWidth) {
        return PrintCellFrame(e.FontColor, e.Background, e.Alignment, e.Underline, e.Italic, e.Bold, e.FontSize,
                              cellWidth, face(e), page);
    };
    const auto cell = [](const CellFrame& frame, const QString& text) {
        return frame.opening + text.toHtmlEscaped() + frame.closing;
    };
    std::array<CellFrame, kPrintElementCount> frames;
    for (size_t c : columns)
        frames[c] = frameOf(parts[c], width);

    QStringList lines;
    lines << QStringLiteral("<html>") << QStringLiteral("<head>")
          << QStringLiteral("<title>")
                 + (input.volumeName + u' ' + input.now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss:zzz"))).toHtmlEscaped()
                 + QStringLiteral("</title>")
          << QStringLiteral("</head>")
          << QStringLiteral("<body topmargin=\"0\" leftmargin=\"0\" ") + imageAttribute + u' ' + colorAttribute + u'>';
    const QString tableStart = QStringLiteral("<table ") + tableAttributes + u' '
                               + Attribute("width", QStringLiteral("100%")) + u'>';
    if (parts[kPrintTitle].Included)
        lines << tableStart << QStringLiteral("<tr>") << cell(frameOf(parts[kPrintTitle], 100), s.PrintTitleText)
              << QStringLiteral("</tr>") << QStringLiteral("</table>");
    lines << tableStart;

    // Folder totals: every file counts for the folders above it.
    std::vector<Row> rows;
    std::vector<bool> printed;
    std::vector<std::pair<int, size_t>> openFolders; // depth, row
    compilation.ForEachNode([&](const CompilationNode& node) {
        while (!openFolders.empty() && openFolders.back().first >= node.depth)
            openFolders.pop_back();
        if (!node.data->IsFolder)
            for (const auto& folder : openFolders)
                rows[folder.second].folderSize += node.data->Size;
        rows.push_back(Row{*node.data});
        printed.push_back(s.PrintSelection == 0 || node.selected);
        if (node.data->IsFolder)
            openFolders.emplace_back(node.depth, rows.size() - 1);
    });
    int rowCount = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!printed[i])
            continue;
        if (input.maxRows >= 0 && rowCount++ >= input.maxRows)
            break;
        lines << QStringLiteral("<tr>");
        for (size_t c : columns)
            lines << cell(frames[c], ColumnText(c, rows[i], input));
        lines << QStringLiteral("</tr>");
    }
    lines << QStringLiteral("</table>") << QStringLiteral("</body>");
    return lines;
}

} // namespace quillmere
