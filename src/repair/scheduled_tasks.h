// Scheduled tasks that start what worms start: the listing of the start-up
// page, and disabling, removing and the safe-mode fix's step.
//
// A task's definition is outside input (a worm writes it): it is read at
// most kMostTaskDefinitionBytes, decoded by its byte-order mark (UTF-16 of
// either order, UTF-8) or, without one, by its first character ("<" as
// UTF-16 of either order, else UTF-8, else the ANSI code page), and parsed
// by a small XML reader that refuses what is not well formed (mismatched or
// unclosed elements, a second root, a document type, an unknown entity).
// Nothing it says ever chooses a path that is acted on: the task is
// changed through the task service by its name, and its definition copied
// from where the listing found it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// A definition longer than this is not read ("Task Definition Too Large").
// Windows' own are a few KiB; 32 KiB arguments in UTF-16 fit many times.
inline constexpr std::int64_t kMostTaskDefinitionBytes = 1 << 20;
// How deep the walk goes into the task folder's sub-folders, and how many
// definitions it reads at most.
inline constexpr int kMostTaskFolderDepth = 16;
inline constexpr int kMostTaskDefinitions = 20000;

// One Exec action of a definition, as written and as judged.
struct TaskAction {
    std::string command;   // <Command>, as written
    std::string arguments; // <Arguments>, as written
    // Why it is listed ("Script Host", "Command Interpreter", "Control Panel
    // File", "Installer Address", "Encoded Command", "User Folder",
    // "Removable Drive"); empty for an action that is not.
    std::string why;
    // The files it starts that are not Windows' own starters, with the
    // environment expanded as the command interpreter expands it
    // (%AppData%, %Temp%, ...): the script a script host runs, the
    // control-panel file of rundll32, a program under a user folder, ...
    std::vector<Path> starts;
};

struct ScheduledTask {
    std::string name; // as the service names it: "\Updater", "\Vendor\Check"
    Path definition;  // <Windows folder>\System32\Tasks + the name
    bool enabled = true;
    std::vector<TaskAction> actions; // the Exec actions, listed or not
    // The first listed action's reason and every file the listed actions
    // start, in order: "a listed task starts this file" is asked of these.
    std::string why;
    std::vector<Path> starts;
    // The definition as the task service gave it (UTF-8), for a task listed
    // through the service; empty for one read from its file.
    std::string xml;
};

// The tasks whose action runs a script host, the command interpreter,
// rundll32 with a control-panel file, msiexec with an address, powershell
// with an encoded command, or any file under %AppData%, %LocalAppData%,
// %Temp%, %ProgramData% or on a removable drive; disabled ones too, in the
// order the folder lists them. Read from the definitions below the task
// folder; where that folder cannot be listed, from the task service. Lines
// written (none for a definition that is fine):
//   "Task Folder Not Listed : " + folder (neither the folder nor the
//     service answered; a sub-folder that cannot be listed alone),
//   "Task Definition Not Read : " + file (it could not be opened or read),
//   "Task Definition Too Large : " + file,
//   "Task Definition Not Readable : " + file (not well-formed XML, or no
//     Task root).
std::vector<ScheduledTask> ListSuspiciousTasks(System& system, EventList* events = nullptr);

// The judgement of one definition's bytes, as the listing makes it. False
// when they are not a readable definition.
bool ReadTaskDefinition(System& system, std::string_view bytes, ScheduledTask& task);

// One action judged: its reason and the files it starts, the environment
// expanded through `system`.
void JudgeTaskAction(System& system, TaskAction& action);

// `text` with every %NAME% the environment defines replaced by its value,
// as the command interpreter does; undefined names and a lone "%" stay.
std::string ExpandEnvironment(System& system, std::string_view text);

// The line the page and the event list show for a task:
// "Scheduled Task : " + name + " starts " + the first file it starts (or
// its command) + " (" + why + ")".
std::string TaskLine(const ScheduledTask& task);

// The question asked before `count` tasks are disabled or removed.
std::string DisableTasksQuestion(std::size_t count);
std::string RemoveTasksQuestion(std::size_t count);
inline constexpr const char* kTasksCaption = "Scheduled Tasks";

// Asks once (DisableTasksQuestion), then disables each chosen task through
// the task service and journals it (fate "task disabled"). Lines:
//   "Task Disabled : " + name,
//   "Task Already Disabled : " + name (nothing done, nothing journaled),
//   "Task Not Changed, No Rights : " + name,
//   "Task Not Changed, Task Missing : " + name,
//   "Task Not Changed, No Task Service : " + name,
//   "Task Not Changed : " + name (the service took the call and the task
//     stayed as it was, or it failed otherwise).
void DisableTasks(System& system, ProgramState& state, const std::vector<ScheduledTask>& chosen,
                  EventList* events);

// Asks once (RemoveTasksQuestion), then for each chosen task copies its
// definition into the store's Startup folder and, only when the copy
// succeeded, deletes the task through the service; journaled (fate "task
// removed", with the copy). Lines:
//   "Task Removed : " + name,
//   "BackUp Failed, Task Kept : " + name (the copy failed: nothing deleted),
//   and the "Task Not Changed" lines of DisableTasks.
void RemoveTasks(System& system, ProgramState& state, const std::vector<ScheduledTask>& chosen,
                 EventList* events);

// The safe-mode fix's step: every listed task that is enabled is disabled
// and journaled, without a question; lines as DisableTasks.
void DisableSuspiciousTasks(System& system, ProgramState& state, EventList* events);

} // namespace rs
