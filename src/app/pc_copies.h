// The same worm on a drive and on this PC: the files this PC's start-up
// entries start, and which of them have a payload's content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/system.h"
#include "store/payload.h"

namespace rs {

// The files a command line starts or hands a file to, where they exist:
// %NAME% variables expanded from the environment (an unknown one stays as
// written), then the program (quoted, or unquoted with spaces, as Windows
// tries it: the shortest leading run of words that is a file) and every
// word that names a file by a full path, quotes taken away and a
// ",Entry" of rundll32 cut off. Never a file named by a relative path.
std::vector<Path> FilesOfCommand(System& system, const std::string& command);

// What this PC starts with Windows: the files the Run and RunOnce values
// of the current user and of the machine start, each item of the two
// start-up folders, and the target of each shortcut among them. Each path
// once (compared without case), in that order.
std::vector<Path> FilesStartedOnThisPc(System& system);

// Finds, among the files this PC starts, those of a payload's content: a
// file's size is asked once and a file is hashed only where its size is a
// payload's, each at most once for the finder's life.
class PcCopies final : public PcCopyFinder {
public:
    // Among FilesStartedOnThisPc, collected at the first payload, so that a
    // scan that finds none reads nothing of the PC.
    explicit PcCopies(System& system) : system_(system) {}
    // Among `started`.
    PcCopies(System& system, std::vector<Path> started);
    std::vector<Path> CopiesOf(const Path& payload, const PayloadFacts& facts) override;

private:
    struct Candidate {
        Path path;
        std::optional<std::int64_t> size; // -1 when it cannot be read
        std::optional<std::string> sha256;
    };
    System& system_;
    bool collected_ = false;
    std::vector<Candidate> candidates_;
};

} // namespace rs
