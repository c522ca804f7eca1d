#include "DiscSpace.h"

#include "core/Languages.h"
#include "core/TextHelpers.h"

#include <cmath>

namespace quillmere {
namespace {

QString Rounded(double value)
{
    return QString::number(int64_t(std::nearbyint(value)));
}

QString Truncated(double value)
{
    return QString::number(int64_t(std::trunc(value)));
}

struct Thresholds
{
    double green;
    double yellow;
};

uint32_t ColourFor(double value, Thresholds limits)
{
    if (value <= limits.green)
        return kColourGreen;
    return value <= limits.yellow ? kColourYellow : kColourRed;
}

} // namespace

DiscSpaceState ComputeDiscSpace(const DiscSpaceInput& input, const Languages& texts,
                                const QLocale& locale)
{
    const double mb = double(input.sizeBytes) / 1024 / 1024;
    const double gb = mb / 1024;
    const double minutes = input.durationSeconds / 60;
    const auto& caps = input.capabilities;
    const bool writesCd = caps[21] || caps[22];
    const bool ready = input.medium != MediumState::NotReady;

    DiscSpaceState state;
    state.dataLabel = mb >= 1024 ? texts.GetLangTextWith(27, 2, {{"<#GB>", Rounded(gb)}})
                                 : texts.GetLangTextWith(27, 1, {{"<#MB>", Rounded(mb)}});
    state.audioLabel = minutes != 0
                           ? texts.GetLangTextWith(27, 4, {{"<#minutes>", Rounded(minutes)}})
                           : texts.GetLangTextWith(27, 3, {{"<#minutes>", Rounded(minutes)}});
    state.filesLabel = texts.GetLangTextWith(27, 5, {{"<#files>", QString::number(input.files)}});
    state.foldersLabel =
        texts.GetLangTextWith(27, 6, {{"<#directories>", QString::number(input.folders)}});

    auto kind = [&](DiscSpaceKind panel, bool visible, double value, Thresholds limits,
                    double percent) {
        PanelState& p = state.panels[panel];
        p.visible = visible;
        p.colour = ready ? ColourFor(value, limits) : kColourGrey;
        p.percent = int(std::trunc(percent));
    };
    kind(kPanelDataCd, writesCd, mb, {650, 700}, mb / 7);
    kind(kPanelAudioCd, writesCd, minutes, {74, 80}, minutes / 0.8);
    kind(kPanelDvd, caps[23] || caps[24] || caps[25] || caps[26] || caps[27], gb, {3.933, 4.37},
         gb / 0.0437);
    kind(kPanelDvdDl, caps[28], gb, {7.164, 7.96}, gb / 0.0796);
    kind(kPanelBluRay, caps[31] || caps[32], gb, {20.9763, 23.307}, gb / 0.23307);
    kind(kPanelHdDvd, caps[29] || caps[30], gb, {12.6369, 14.041}, gb / 0.14041);
    auto& panels = state.panels;
    const auto percentOf = [&](DiscSpaceKind panel) { return QString::number(panels[panel].percent); };
    panels[kPanelDataCd].percentText = texts.GetLangTextWith(27, 7, {{"<#percent_cd>", percentOf(kPanelDataCd)}});
    panels[kPanelAudioCd].percentText = texts.GetLangTextWith(27, 8, {{"<#percent_cd_audio>", percentOf(kPanelAudioCd)}});
    panels[kPanelDvd].percentText = texts.GetLangTextWith(27, 9, {{"<#percent_dvd>", percentOf(kPanelDvd)}});
    panels[kPanelDvdDl].percentText = texts.GetLangTextWith(27, 10, {{"<#percent_dvddl>", percentOf(kPanelDvdDl)}});
    panels[kPanelBluRay].percentText = texts.GetLangTextWith(27, 11, {{"<#percent_bluray>", percentOf(kPanelBluRay)}});
    panels[kPanelHdDvd].percentText = texts.GetLangTextWith(27, 12, {{"<#percent_hddvd>", percentOf(kPanelHdDvd)}});
    panels[kPanelDataCd].caption = texts.GetLangText(27, 26);
    panels[kPanelAudioCd].caption = texts.GetLangText(27, 27);
    panels[kPanelDvd].caption = texts.GetLangText(27, 28);
    panels[kPanelDvdDl].caption = texts.GetLangText(27, 29);
    panels[kPanelBluRay].caption = texts.GetLangText(27, 30);
    panels[kPanelHdDvd].caption = texts.GetLangText(27, 31);

    PanelState& current = panels[kPanelCurrent];
    current.caption = texts.GetLangText(27, 32);
    if (input.medium == MediumState::NotReady) {
        current.colour = kColourGrey;
        current.smallFont = true;
        current.hint = texts.GetLangText(27, 24);
        current.percentText = texts.GetLangText(27, 25);
        return state;
    }
    if (input.medium == MediumState::NotWritable || input.freeBlocks == 0) {
        current.colour = kColourGrey;
        current.hint = texts.GetLangText(27, 22);
        current.percentText = texts.GetLangText(27, 23);
        return state;
    }
    const double capacity = double(input.freeBlocks) / 1024 / 1024 * 2048;
    if (mb > capacity)
        current.colour = kColourRed;
    else if (mb <= capacity - capacity / 100 * 10)
        current.colour = kColourGreen;
    else
        current.colour = kColourYellow;
    QStringList lines{MediumTypeName(input.mediumType)};
    const QString percentData = Truncated(mb / (capacity / 100));
    current.percent = int(std::trunc(mb / (capacity / 100)));
    if (writesCd && minutes > 0) {
        const PlaceholderList values{{"<#percent_data>", percentData},
                                     {"<#percent_audio>", Truncated(minutes / (capacity / 8.75 / 100))}};
        current.percentText = texts.GetLangTextWith(27, 13, values);
        lines.push_back(texts.GetLangTextWith(27, 14, values));
    } else {
        current.percentText = texts.GetLangTextWith(27, 15, {{"<#percent_data>", percentData}});
        lines.push_back(texts.GetLangTextWith(27, 16, {{"<#percent_data>", percentData}}));
    }
    if (mb >= 1024)
        lines.push_back(texts.GetLangTextWith(
            27, 18, {{"<#GB>", locale.toString(gb, 'f', 2)},
                     {"<#current_GB>", locale.toString(capacity / 1024, 'f', 2)}}));
    else
        lines.push_back(texts.GetLangTextWith(
            27, 17, {{"<#MB>", Rounded(mb)}, {"<#current_MB>", Rounded(capacity)}}));
    if (!writesCd)
        lines.push_back(texts.GetLangText(27, 21));
    else if (minutes > 0)
        lines.push_back(texts.GetLangTextWith(
            27, 19, {{"<#minutes>", Truncated(minutes)}, {"<#current_minutes>", QStringLiteral("80")}}));
    else
        lines.push_back(texts.GetLangText(27, 20));
    current.hint = lines.join(QStringLiteral("\r\n"));
    return state;
}

} // namespace quillmere
