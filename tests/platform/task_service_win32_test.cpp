// The task service as Win32System reaches it (taskschd.dll, ITaskService):
// what it answers for a task that is not registered, for a definition that
// lies in the task folder, and the environment the listing expands. Each
// answer is one Windows gives too; a call the service takes without acting
// on it is never reported done.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_system.h"
#include "repair/scheduled_tasks.h"
#include "store/journal.h"

namespace {

using rs::TaskAnswer;

std::string ReadAll(const std::string& path) {
    std::string bytes;
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

class TaskService : public ::testing::Test {
protected:
    rs::win32::Win32System system{"Rootsentry 2"};
};

// The reading of one variable is the contract's (tests/contract); here, the
// user folders the listing expands are there.
TEST_F(TaskService, TheUsersFoldersAreInTheEnvironment) {
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "TEMP"})
        EXPECT_FALSE(system.EnvironmentValue(name).empty()) << name;
    EXPECT_EQ(rs::ExpandEnvironment(system, "%AppData%\\x.vbs"), system.EnvironmentValue("APPDATA") + "\\x.vbs");
}

TEST_F(TaskService, ATaskThatIsNotThereIsNeverChanged) {
    const std::string name = "\\RsNoSuchTask" + std::to_string(::GetCurrentProcessId());
    for (const TaskAnswer answer : {system.SetTaskEnabled(name, false), system.RemoveTask(name)})
        EXPECT_TRUE(answer == TaskAnswer::NotFound || answer == TaskAnswer::NoService)
            << static_cast<int>(answer);
}

TEST_F(TaskService, ADisableTheServiceDidNotCarryOutIsNotReportedDone) {
    const std::string folder = rs::TaskFolderOf(system.WindowsFolder());
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string name = "\\RsPlaced" + std::to_string(::GetCurrentProcessId());
    const std::string file = folder + name;
    const std::string xml =
        "<?xml version=\"1.0\"?>\r\n<Task version=\"1.2\" "
        "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Settings><Enabled>true</Enabled>"
        "</Settings><Actions Context=\"Author\"><Exec><Command>wscript</Command><Arguments>//B x.vbs"
        "</Arguments></Exec></Actions></Task>\r\n";
    // A user who may not write there (Windows without an administrator)
    // has nothing to show here.
    if (!system.WriteWholeFile(file, xml)) GTEST_SKIP() << "the task folder refuses this user";
    // Windows knows no task by a file placed in its folder (NotFound); a
    // service that reads the folder may take the call and change nothing
    // (Unchanged); one that does not run says so. The definition stays.
    const TaskAnswer answer = system.SetTaskEnabled(name, false);
    if (answer == TaskAnswer::Done) {
        EXPECT_NE(ReadAll(file), xml);
    } else {
        EXPECT_TRUE(answer == TaskAnswer::NotFound || answer == TaskAnswer::Unchanged ||
                    answer == TaskAnswer::NoService)
            << static_cast<int>(answer);
        EXPECT_EQ(ReadAll(file), xml);
    }
    ::DeleteFileA(file.c_str());
}

} // namespace
