#pragma once
// A temporary folder of one test, removed with everything in it when the test ends.

#include <QTemporaryDir>
#include <filesystem>

class TestFolder
{
public:
    TestFolder() { m_dir.setAutoRemove(true); }
    std::filesystem::path Path() const { return m_dir.path().toStdString(); }
    std::filesystem::path operator/(const std::string& name) const { return Path() / name; }

private:
    QTemporaryDir m_dir;
};
