#include "ConfigTable.h"

#include <algorithm>
#include <limits>

namespace quillmere {

std::optional<int> ParseDecimalInt(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Rejects an empty text and a lone sign, which would otherwise come out as 0.
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // The limit is one above the int maximum because the sign is applied only after the loop:
        // "-2147483648" must get through here, while "2147483648" is turned away by the range
        // check below. Testing after each digit also keeps the 64-bit value from overflowing,
        // however long the text is.
        if (value > int64_t(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

void ConfigTable::IndexRecord(size_t position)
{
    const QString key = m_records[position].key.toUpper();
    if (!m_index.contains(key))
        m_index.insert(key, position);
}

bool ConfigTable::ReadSetting(const QString& key, QString& value) const
{
    const auto found = m_index.constFind(key.toUpper());
    if (found == m_index.cend())
        return false;
    value = m_records[*found].value;
    return true;
}

bool ConfigTable::WriteSetting(const QString& key, const QString& value)
{
    const QString stored = key.toUpper();
    if (const auto found = m_index.constFind(stored); found != m_index.cend()) {
        m_records[*found].value = value;
        return true;
    }
    m_records.push_back({stored, value});
    m_index.insert(stored, m_records.size() - 1);
    return true;
}

bool ConfigTable::ReadBoolSetting(const QString& key, bool defaultValue) const
{
    QString value;
    if (!ReadSetting(key, value))
        return defaultValue;
    return value == QStringLiteral("1");
}

std::optional<int> ConfigTable::ReadOptionalIntSetting(const QString& key) const
{
    QString value;
    if (!ReadSetting(key, value))
        return std::nullopt;
    return ParseDecimalInt(value);
}

int ConfigTable::ReadIntSetting(const QString& key, int defaultValue) const
{
    return ReadOptionalIntSetting(key).value_or(defaultValue);
}

QString ConfigTable::ReadStringSetting(const QString& key, const QString& defaultValue) const
{
    QString value;
    return ReadSetting(key, value) ? value : defaultValue;
}

void ConfigTable::WriteBoolSetting(const QString& key, bool flag)
{
    WriteSetting(key, flag ? QStringLiteral("1") : QStringLiteral("0"));
}

void ConfigTable::WriteIntSetting(const QString& key, int value)
{
    WriteSetting(key, QString::number(value));
}

Table ConfigTable::ToTable() const
{
    Table table;
    table.fields = {{"C", TableFieldType::Text}, {"A", TableFieldType::Text}};
    table.records.reserve(m_records.size());
    for (const Record& record : m_records)
        table.records.push_back(
            {record.key.toUtf8().toStdString(), record.value.toUtf8().toStdString()});
    return table;
}

Result<ConfigTable> ConfigTable::FromTable(const Table& table)
{
    const std::vector<TableField> expected{{"C", TableFieldType::Text},
                                           {"A", TableFieldType::Text}};
    if (table.fields != expected)
        return MakeError(ErrorKind::InvalidInput,
                         "the table is not a configuration table (fields C and A, both text)");
    ConfigTable config;
    config.m_records.reserve(table.records.size());
    for (const TableRecord& record : table.records) {
        const std::string& key = std::get<std::string>(record[0]);
        const std::string& value = std::get<std::string>(record[1]);
        config.m_records.push_back({QString::fromUtf8(key.data(), qsizetype(key.size())),
                                    QString::fromUtf8(value.data(), qsizetype(value.size()))});
        config.IndexRecord(config.m_records.size() - 1);
    }
    return config;
}

Status ConfigTable::LoadConfig(const std::filesystem::path& path, const ReadRetryPolicy& policy)
{
    ReadRetryPolicy bounded = policy;
    bounded.maxBytes = std::min(policy.maxBytes, kMaxConfigBytes);
    auto bytes = ReadWholeFile(path, bounded);
    if (!bytes)
        return bytes.GetError();
    auto table = DecodeTable(*bytes);
    if (!table)
        return MakeError(table.GetError().kind, path.string() + ": " + table.GetError().message);
    auto config = FromTable(*table);
    if (!config)
        return MakeError(config.GetError().kind, path.string() + ": " + config.GetError().message);
    m_records = std::move(config->m_records);
    m_index = std::move(config->m_index);
    return {};
}

Status ConfigTable::SaveConfig(const std::filesystem::path& path) const
{
    auto bytes = EncodeTable(ToTable());
    if (!bytes)
        return bytes.GetError();
    return WriteFileAtomically(path, *bytes);
}

} // namespace quillmere
