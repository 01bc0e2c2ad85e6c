/*
 * Gathers a payload's facts: ExaminePayload reads the file once in 64 KiB pieces, hashing every
 * piece and keeping the bytes only when the antivirus is to be asked and the file fits
 * kMostAntivirusBytes, then shows the antivirus those kept bytes. AntivirusAnswer turns its result
 * into the words that PayloadWords and PayloadJournal carry.
 */
#include "store/payload.h"

#include "core/sha256.h"

namespace rs {

std::string_view AntivirusAnswer(AntivirusResult result) {
    switch (result) {
    case AntivirusResult::Detected: return "Known Threat";
    case AntivirusResult::NotDetected: return "Not Known";
    // Absent, Failed and TimedOut all fall through to "No Answer".
    case AntivirusResult::Absent:
    case AntivirusResult::Failed:
    case AntivirusResult::TimedOut: break;
    }
    return "No Answer";
}

PayloadFacts ExaminePayload(System& system, const Path& file, bool askAntivirus) {
    PayloadFacts facts;
    const Handle handle = system.OpenForRead(file);
    if (handle == kNoHandle) return facts;
    const std::int64_t length = system.FileLength(handle);
    // The bytes the antivirus is shown are kept from the one read that
    // hashes them.
    const bool shown = askAntivirus && length >= 0 && length <= kMostAntivirusBytes;
    std::string bytes;
    if (shown) bytes.reserve(static_cast<std::size_t>(length));
    Sha256 hash;
    std::string piece(1 << 16, '\0');
    std::int64_t total = 0;
    bool ok = true;
    for (;;) {
        const std::int64_t got = system.ReadBytes(handle, piece.data(), static_cast<std::int64_t>(piece.size()));
        // A negative count is a read error: the loop stops and the facts come back with size -1,
        // an empty digest and no antivirus answer.
        if (got < 0) ok = false;
        if (got <= 0) break;
        hash.Update(piece.data(), static_cast<std::size_t>(got));
        // The total + got check keeps the stored bytes within the limit even if the file grows
        // during the read.
        if (shown && total + got <= kMostAntivirusBytes) bytes.append(piece.data(), static_cast<std::size_t>(got));
        total += got;
    }
    system.CloseFile(handle);
    if (!ok) return facts;
    facts.size = total;
    facts.sha256 = hash.HexDigest();
    // A file that grew past the limit while it was read is not shown cut.
    if (shown && total <= kMostAntivirusBytes)
        facts.antivirus = system.ScanWithAntivirus(bytes, file, kAntivirusBoundMs);
    return facts;
}

std::string PayloadWords(const PayloadFacts& facts) {
    std::string words = "  - Antivirus : " + std::string(AntivirusAnswer(facts.antivirus));
    if (!facts.sha256.empty()) words += "  - SHA-256 : " + facts.sha256;
    return words;
}

JournalPayload PayloadJournal(const PayloadFacts& facts, const std::string& group) {
    return {facts.sha256, std::string(AntivirusAnswer(facts.antivirus)), group};
}

std::string NewJournalGroup(System& system, ProgramState& state) {
    return std::to_string(system.Now()) + "-" + std::to_string(DrawBackupNumber(state));
}

} // namespace rs
