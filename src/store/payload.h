// A payload before it is taken out: its content's SHA-256 and what the
// installed antivirus says of it, both from one read of the file, and the
// words the line that reports it adds. The answer is shown and journaled
// only: no rule of the program asks it.
//
// A payload that has a copy on this PC (a file that a start-up entry of
// this PC starts, of the same content) is one finding with it: a
// PcCopyFinder, given by the caller, names those copies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "platform/system.h"
#include "store/backup.h"

namespace rs {

// How long the antivirus is given for one payload. A provider that does
// not answer within it is not asked again for the rest of the run.
inline constexpr int kAntivirusBoundMs = 3000;
// A payload larger than this is hashed but not shown to the antivirus,
// whose interface takes the bytes in memory.
inline constexpr std::int64_t kMostAntivirusBytes = 64ll << 20;

struct PayloadFacts {
    std::int64_t size = -1; // -1 when the file could not be read
    std::string sha256;     // lower-case hex; "" when the file could not be read whole
    AntivirusResult antivirus = AntivirusResult::Absent;
};

// "Known Threat", "Not Known" or "No Answer" (absent, failed, timed out).
std::string_view AntivirusAnswer(AntivirusResult result);

// Reads `file` once (shared read, closed again): the digest of all of it,
// and, when `askAntivirus` and the file holds at most kMostAntivirusBytes,
// the antivirus's answer on the same bytes within kAntivirusBoundMs.
PayloadFacts ExaminePayload(System& system, const Path& file, bool askAntivirus = true);

// "  - Antivirus : " + the answer + "  - SHA-256 : " + the digest (the
// digest's part left out when the file could not be read).
std::string PayloadWords(const PayloadFacts& facts);

// The journal fields of a payload of `group` ("" when it stands alone).
JournalPayload PayloadJournal(const PayloadFacts& facts, const std::string& group);

// A name for the journal lines of one finding: the time stamp, "-" and
// the next backup number.
std::string NewJournalGroup(System& system, ProgramState& state);

// The files on this PC with the same content as a payload.
class PcCopyFinder {
public:
    virtual ~PcCopyFinder() = default;
    // The copies of `payload`, whose facts are given, in the order found;
    // never `payload` itself.
    virtual std::vector<Path> CopiesOf(const Path& payload, const PayloadFacts& facts) = 0;
};

} // namespace rs
