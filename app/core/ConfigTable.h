#pragma once
// The configuration table: an ordered list of (key, value) text records, keys such as "1.5".
// Keys are kept upper-cased and looked up upper-cased; the first record with a key wins; writing
// an existing key edits that record in place, a new key is appended, so the record order is the
// order of first writing.

#include "TableCodec.h"
#include "TableFile.h"
#include "common/Result.h"

#include <QHash>
#include <QString>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace quillmere {

inline constexpr const char* kConfigFileName = "Quillmere.cfg";
// A configuration file is a few kilobytes; a longer one than this is refused unread.
inline constexpr uint64_t kMaxConfigBytes = uint64_t(16) << 20;

class ConfigTable
{
public:
    struct Record
    {
        QString key;   // field C
        QString value; // field A
        bool operator==(const Record&) const = default;
    };

    bool ReadSetting(const QString& key, QString& value) const;
    bool WriteSetting(const QString& key, const QString& value);

    // True exactly when the stored text is "1"; the default only when the key is missing.
    bool ReadBoolSetting(const QString& key, bool defaultValue) const;
    // The default when the key is missing or its text is not a decimal 32-bit integer.
    int ReadIntSetting(const QString& key, int defaultValue) const;
    // Empty when the key is missing or its text is not an integer.
    std::optional<int> ReadOptionalIntSetting(const QString& key) const;
    QString ReadStringSetting(const QString& key, const QString& defaultValue) const;

    void WriteBoolSetting(const QString& key, bool flag);
    void WriteIntSetting(const QString& key, int value);

    const std::vector<Record>& Records() const { return m_records; }
    void Clear()
    {
        m_records.clear();
        m_index.clear();
    }

    Table ToTable() const;
    static Result<ConfigTable> FromTable(const Table& table);

    // Replaces the contents with the file's records. A missing file, a file that stays
    // unreadable through the retries, one longer than kMaxConfigBytes, or one that does not
    // decode leaves the table unchanged.
    Status LoadConfig(const std::filesystem::path& path, const ReadRetryPolicy& policy = {});
    // Encodes the table and replaces the file atomically.
    Status SaveConfig(const std::filesystem::path& path) const;

private:
    void IndexRecord(size_t position);

    std::vector<Record> m_records;
    QHash<QString, size_t> m_index; // upper-cased key -> first record with it
};

// Decimal text with an optional sign that fits a 32-bit integer.
std::optional<int> ParseDecimalInt(const QString& text);

} // namespace quillmere
