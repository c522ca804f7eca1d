#pragma once
// Helpers of the application tests: a temporary folder of one test, removed with everything in it
// when the test ends.

#include <QString>
#include <QTemporaryDir>
#include <filesystem>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class TestFolder
{
public:
    TestFolder() { m_dir.setAutoRemove(true); }
    std::filesystem::path Path() const { return m_dir.path().toStdString(); }
    std::filesystem::path operator/(const std::string& name) const { return Path() / name; }

private:
    QTemporaryDir m_dir;
};
