/*
 * Checks the event table that drives the program's event-log entries. Ids and symbols must be
 * unique, the level must follow the id range, and each message must use exactly its insertion
 * strings. The checked-in message file and events document must match the text generated from the
 * table. Event lines must map to an id and strings, LoggedEventList must feed both of its sinks,
 * and registering the event source must write and then remove its registry key.
 */
#include "events/events.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace rs {
namespace {

// Reads a file from the source tree, three levels above the build's test-data folder. A missing
// file gives an empty string, so the comparison fails instead of throwing.
std::string ReadSource(const std::string& relative) {
    std::ifstream file(std::string(RS_TEST_DATA) + "/../../../" + relative, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(EventTable, IdsAndSymbolsAreUniqueAndTheLevelFollowsTheRange) {
    std::set<std::uint32_t> ids;
    std::set<std::string> symbols;
    for (const EventDefinition& event : EventTable()) {
        EXPECT_TRUE(ids.insert(event.id).second) << event.id;
        EXPECT_TRUE(symbols.insert(event.symbol).second) << event.symbol;
        // Ids of 3000 and up are errors, 2000 to 2999 warnings and the rest information; for
        // example, 2500 is a warning.
        const EventLevel expected = event.id >= 3000 ? EventLevel::Error
                                    : event.id >= 2000 ? EventLevel::Warning
                                                       : EventLevel::Information;
        EXPECT_EQ(event.level, expected) << event.id;
        // Each table entry must be found by its id as that very entry, not as a copy.
        EXPECT_EQ(FindEvent(event.id), &event);
        // Exactly the insertion strings %1..%n it is written with, and no
        // other % a message file would read as one.
        const std::string text = event.text;
        // Each % must be followed by a digit from 1 to 9, so at most nine insertions. "%1 %3"
        // gives highest 3 but 2 percents, and "%1 %1" gives 2 percents but highest 1, so both
        // fail.
        int highest = 0, percents = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '%') {
                ++percents;
                ASSERT_TRUE(i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') << text;
                highest = std::max(highest, text[i + 1] - '0');
            }
        EXPECT_EQ(highest, event.insertions) << text;
        EXPECT_EQ(percents, event.insertions) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_NE(text.back(), ' ');
    }
    // An id outside the table gives null.
    EXPECT_EQ(FindEvent(4242), nullptr);
}

TEST(EventTable, TheMessageFileAndTheDocumentAreMadeFromIt) {
    // The streamed message tells how to bring the file up to date.
    EXPECT_EQ(ReadSource("res/messages.mc"), MessageFileText())
        << "res/messages.mc is out of date: write MessageFileText() into it";
    const std::string doc = ReadSource("docs/events.md");
    EXPECT_NE(doc.find(EventsMarkdownTable()), std::string::npos)
        << "docs/events.md is out of date; its table is:\n" << EventsMarkdownTable();
    EXPECT_NE(doc.find("Provider[@Name='Rootsentry']"), std::string::npos);
}

// Several line prefixes share one event, such as the four Deleted forms or Protected for a file
// and a drive. A backup line splits at " - Saved : " into the original and the copy. "Not
// Restored" carries its reason as a second string. Lines with id 0 are not events and give no
// strings.
TEST(EventLines, EachLineThatStandsForAnEventGivesItsIdAndStrings) {
    const struct {
        const char* line;
        std::uint32_t id;
        std::vector<std::string> strings;
    } cases[] = {
        {"File Deleted : e:\\virus.exe", kEventFileDeleted, {"e:\\virus.exe"}},
        {"Autorun.inf File Deleted : e:\\Autorun.inf", kEventFileDeleted, {"e:\\Autorun.inf"}},
        {"Executive File Deleted : e:\\Photos.exe", kEventFileDeleted, {"e:\\Photos.exe"}},
        {"Shortcut Deleted : e:\\a.lnk", kEventFileDeleted, {"e:\\a.lnk"}},
        {"Payload Deleted : e:\\x.vbs", kEventFileDeleted, {"e:\\x.vbs"}},
        {"BackUp Created : e:\\v.exe  - Saved : c:\\B\\LinkedFile\\v.exe-1-1", kEventBackupCreated,
         {"e:\\v.exe", "c:\\B\\LinkedFile\\v.exe-1-1"}},
        {"Autorun.inf Backup Created : e:\\Autorun.inf  - Saved : c:\\B\\1.inf", kEventBackupCreated,
         {"e:\\Autorun.inf", "c:\\B\\1.inf"}},
        {"Executive File Backup Created : e:\\P.exe  - Saved : c:\\B\\ExeFile\\1", kEventBackupCreated,
         {"e:\\P.exe", "c:\\B\\ExeFile\\1"}},
        {"BackUp Failed, File Kept : e:\\v.exe", kEventBackupFailed, {"e:\\v.exe"}},
        {"System File Kept : C:\\Windows\\x.exe", kEventSystemFileKept, {"C:\\Windows\\x.exe"}},
        {"Link Not Followed : e:\\link", kEventLinkNotFollowed, {"e:\\link"}},
        {"Reading Cancelled, File Kept : e:\\Autorun.inf", kEventReadingCancelled, {"e:\\Autorun.inf"}},
        {"File Restored : e:\\v.exe", kEventFileRestored, {"e:\\v.exe"}},
        {"Item Moved Back : e:\\x\\Music", kEventItemMovedBack, {"e:\\x\\Music"}},
        {"Attributes Restored : e:\\Photos", kEventAttributesRestored, {"e:\\Photos"}},
        {"Not Restored, File Exists : e:\\v.exe", kEventNotRestored, {"e:\\v.exe", "File Exists"}},
        {"File Protected : e:\\Autorun.inf", kEventDriveProtected, {"e:\\Autorun.inf"}},
        {"Drive Protected : e:\\", kEventDriveProtected, {"e:\\"}},
        {"Protection Removed : e:\\Autorun.inf", kEventProtectionRemoved, {"e:\\Autorun.inf"}},
        {"File Locked : e:\\Autorun.inf", kEventFileLocked, {"e:\\Autorun.inf"}},
        {"Linked File Locked : e:\\v.exe", kEventFileLocked, {"e:\\v.exe"}},
        {"Files Unlocked .", kEventFilesUnlocked, {}},
        {"Linked File Found : e:\\v.exe", 0, {}},
        {"Total Autorun.inf File : 1", 0, {}},
    };
    for (const auto& c : cases) {
        const LineEvent event = EventOfLine(c.line);
        EXPECT_EQ(event.id, c.id) << c.line;
        EXPECT_EQ(event.strings, c.strings) << c.line;
        // For every event line, the string count equals the table's insertion count.
        if (c.id != 0) {
            EXPECT_EQ(static_cast<int>(event.strings.size()), FindEvent(c.id)->insertions) << c.line;
        }
    }
}

// Collects the lines passed on to the list.
struct Lines : EventList {
    void Add(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};
// Records each event written to the log, with its id and strings.
struct Log : EventLog {
    void Write(std::uint32_t id, const std::vector<std::string>& strings) override { written.push_back({id, strings}); }
    std::vector<LineEvent> written;
};

// Every line reaches the list, but only the line that stands for an event reaches the log.
TEST(LoggedEventList, PassesEveryLineOnAndWritesOneEventPerEventLine) {
    Lines lines;
    Log log;
    LoggedEventList list(&lines, &log);
    list.Add("Linked File Found : e:\\v.exe");
    list.Add("File Deleted : e:\\v.exe");
    EXPECT_EQ(lines.lines, (std::vector<std::string>{"Linked File Found : e:\\v.exe", "File Deleted : e:\\v.exe"}));
    ASSERT_EQ(log.written.size(), 1u);
    EXPECT_EQ(log.written[0].id, kEventFileDeleted);
    // Either sink may be null; a null list still gets the log written, and a null log still gets
    // the line passed on.
    LoggedEventList noLog(&lines, nullptr), noList(nullptr, &log);
    noLog.Add("File Deleted : e:\\w.exe");
    noList.Add("File Deleted : e:\\w.exe");
    EXPECT_EQ(lines.lines.size(), 3u);
    EXPECT_EQ(log.written.size(), 2u);
}

} // namespace
} // namespace rs

#include "fake_system.h"

namespace rs {
namespace {

TEST(EventSource, RegisteringWritesTheMessageFileAndTheTypesAndRemovingDeletesTheKey) {
    test::FakeSystem system;
    // The path holds UTF-8 bytes, which must come back unchanged from the registry value.
    ASSERT_EQ(InstallEventSource(system, "C:\\Program Files\\R\xC3\xB6\\Rootsentry.exe"), kErrSuccess);
    const auto file = system.GetRegValue(RegRoot::LocalMachine, kEventSourceKeyPath, "EventMessageFile");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->type, kRegExpandSz);
    EXPECT_EQ(system.GetRegString(RegRoot::LocalMachine, kEventSourceKeyPath, "EventMessageFile"),
              "C:\\Program Files\\R\xC3\xB6\\Rootsentry.exe");
    // 7 is the Windows event-log mask for error, warning and information together.
    EXPECT_EQ(system.GetRegDword(RegRoot::LocalMachine, kEventSourceKeyPath, "TypesSupported"), 7u);
    EXPECT_EQ(RemoveEventSource(system), kErrSuccess);
    EXPECT_FALSE(system.RegKeyExists(RegRoot::LocalMachine, kEventSourceKeyPath));
    // Removing a source that is already gone still succeeds.
    EXPECT_EQ(RemoveEventSource(system), kErrSuccess);
    // Every registry key that was opened has been closed.
    EXPECT_EQ(system.OpenKeyCount(), 0);

    // Without administrator rights: the code, and nothing written.
    system.SetHiveReadOnly(RegRoot::LocalMachine);
    // With the hive read-only, registering returns an error code and creates no key.
    EXPECT_NE(InstallEventSource(system, "c:\\x.exe"), kErrSuccess);
    EXPECT_FALSE(system.RegKeyExists(RegRoot::LocalMachine, kEventSourceKeyPath));
}

} // namespace
} // namespace rs
