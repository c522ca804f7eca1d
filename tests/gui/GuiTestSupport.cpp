#include "GuiTestSupport.h"

#include "recorder/VrexBurnerPro.h"
#include "vdrive/VirtualRecorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>

namespace quillmere::test {
namespace {

std::optional<std::string> Swap(const char* name, const std::string& value)
{
    std::optional<std::string> old;
    if (const char* current = std::getenv(name))
        old = current;
    ::setenv(name, value.c_str(), 1);
    return old;
}

void Restore(const char* name, const std::optional<std::string>& old)
{
    if (old)
        ::setenv(name, old->c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

GuiTestHome::GuiTestHome(std::optional<vdrive::MediumKind> medium)
{
    std::filesystem::create_directories(Home());
    std::filesystem::create_directories(VdriveFolder());
    std::filesystem::create_directories(UserFolder());
    m_oldHome = Swap("QUILLMERE_HOME", Home().string());
    m_oldVdrive = Swap("QUILLMERE_VDRIVE_DIR", VdriveFolder().string());
    if (medium)
        Insert(*medium);
}

GuiTestHome::~GuiTestHome()
{
    Restore("QUILLMERE_HOME", m_oldHome);
    Restore("QUILLMERE_VDRIVE_DIR", m_oldVdrive);
}

void GuiTestHome::Insert(vdrive::MediumKind medium)
{
    auto recorder = vdrive::VirtualRecorder::Open(VdriveFolder().string());
    ASSERT_TRUE(recorder.Ok()) << recorder.GetError().message;
    const Status inserted = recorder.Value()->Insert(medium);
    ASSERT_TRUE(inserted.Ok()) << inserted.GetError().message;
}

void GuiTestHome::Eject()
{
    auto recorder = vdrive::VirtualRecorder::Open(VdriveFolder().string());
    ASSERT_TRUE(recorder.Ok()) << recorder.GetError().message;
    ASSERT_TRUE(recorder.Value()->Eject().Ok());
}

std::string VirtualRecorderLibrary()
{
    return std::string(QUILLMERE_BINARY_DIR) + "/vdrive/libquillmere-vdrive.so";
}

std::string WritePatternFile(const std::filesystem::path& file, size_t size)
{
    std::string contents(size, '\0');
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = char((i * 131) >> 9);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
    return contents;
}

void FollowWriteEnd(recorder::TVrexBurnerPro& burner, WriteEnd& end)
{
    burner.OnWriteDone = [&end](recorder::TVrexBurnerPro*, uint8_t, bool failed) {
        end.failed = failed;
        end.done = true;
    };
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

std::string ProgramPath()
{
    return std::string(QUILLMERE_BINARY_DIR) + "/app/quillmere";
}

} // namespace quillmere::test
