// The registry repairs: the full fix of what autorun worms change, the six
// quick switches of the Fix tab and the hidden-file display. All of them
// are constant tables of registry steps read by one loop.
#pragma once

#include <cstdint>
#include <span>

#include "core/state.h"
#include "platform/system.h"

namespace rs {

// One operation on an open key.
struct RegOperation {
    enum Kind { WriteString, WriteInteger, DeleteValues };
    Kind kind;
    const char* name = "";                   // the value; "" is the default value
    const char* text = "";                   // WriteString's data
    std::int32_t number = 0;                 // WriteInteger's data
    std::span<const char* const> names = {}; // DeleteValues: the names, in order
};

// One step: open a key below a root, with or without creating it, run its
// operations in order, close it.
struct RegStep {
    RegRoot root;
    const char* key;
    bool create;
    std::span<const RegOperation> operations;
};

// The 56 steps of the full registry fix, in order.
std::span<const RegStep> FullRegistryFixSteps();
// The eight writes of the hidden-file display, in order.
std::span<const RegStep> ShowAllFilesSteps();

// Runs the steps through one registry accessor. A key that cannot be opened
// makes its deletions do nothing; a write then throws RegistryError
// "Failed to set data for '<name>'", which ends the run at that step: the
// steps before it stay done.
void RunRegistrySteps(System& system, std::span<const RegStep> steps);

// Puts back file-type associations, the shell start-up values and the
// display of hidden files, and deletes the policy, start-menu, legacy
// start-up and debugger values of both hives. Shows nothing; throws as
// RunRegistrySteps does. Once the steps have run, kEventFullRegistryFix
// goes to state.eventLog. Where state.policy forbids it, it throws
// PolicyRefusal (kFullRegistryFixTurnedOff) and touches nothing.
void RunFullRegistryFix(System& system, const ProgramState& state);

// The ribbon's "Full Registry Fix": asks "Run " Full Registry Fix " ?"
// and runs the fix only on OK. Forbidden by the policy, it asks nothing
// and shows kFullRegistryFixTurnedOff.
void ConfirmFullRegistryFix(System& system, const ProgramState& state);

// Makes Explorer show hidden and protected files and repairs the folder
// options' check boxes. Shows nothing; throws as RunRegistrySteps does.
void ShowAllFiles(System& system);

// The quick switches: each deletes one policy value, from the machine's
// hive and then the user's (the command prompt's from the user's only).
// Nothing is asked, shown or thrown.
enum class QuickSwitch { TaskManager, RegistryEditor, FolderOptions, Run, CommandPrompt };
void RunQuickSwitch(System& system, QuickSwitch which);

} // namespace rs
