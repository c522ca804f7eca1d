#pragma once
// The disc-space display as values: what each panel shows for a compilation of a given size and
// duration against the recorder's write capabilities and the medium in it. The panel widget only
// renders this.

#include <QLocale>
#include <QString>
#include <array>
#include <bitset>
#include <cstdint>

namespace quillmere {

class Languages;

enum class MediumState
{
    NotReady,
    NotWritable, // ready, but not writable or without free blocks
    Writable
};

struct DiscSpaceInput
{
    double durationSeconds = 0;
    int64_t sizeBytes = 0;
    int files = 0;
    int folders = 0;
    std::bitset<43> capabilities; // the recorder's capability numbers 1 to 42
    MediumState medium = MediumState::NotReady;
    uint32_t freeBlocks = 0;
    int mediumType = 0;
};

enum DiscSpaceKind : size_t
{
    kPanelDataCd,
    kPanelAudioCd,
    kPanelDvd,
    kPanelDvdDl,
    kPanelBluRay,
    kPanelHdDvd,
    kPanelCurrent,
    kPanelCount
};

// Windows colour values of the display, as stored (R + G * 256 + B * 65536).
inline constexpr uint32_t kColourGrey = 8421504;
inline constexpr uint32_t kColourGreen = 65280;
inline constexpr uint32_t kColourYellow = 65535;
inline constexpr uint32_t kColourRed = 255;

struct PanelState
{
    bool visible = true;
    uint32_t colour = kColourGrey;
    QString caption;
    QString percentText; // markup of the language table
    QString hint;        // plain text, lines joined with CR LF
    bool smallFont = false; // the "not ready" percentage label
    int percent = 0;
};

struct DiscSpaceState
{
    QString dataLabel;  // markup
    QString audioLabel; // markup
    QString filesLabel;
    QString foldersLabel;
    std::array<PanelState, kPanelCount> panels;
};

DiscSpaceState ComputeDiscSpace(const DiscSpaceInput& input, const Languages& texts,
                                const QLocale& locale = QLocale());

} // namespace quillmere
