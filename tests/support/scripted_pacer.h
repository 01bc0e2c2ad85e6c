// A read pacer for the logic's tests: it records what the reader tells it
// and cancels where the test says, by the count of its calls, never by time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pacer.h"

namespace rs::test {

class ScriptedPacer final : public ReadPacer {
public:
    struct Call {
        Path path;
        std::int64_t total = 0;
        std::vector<std::int64_t> done{}; // what each Continue was told
        bool ended = false;
    };

    void Begin(const Path& path, std::int64_t total) override {
        reads.push_back({.path = path, .total = total});
        ++open;
    }
    bool Continue(std::int64_t done) override {
        reads.back().done.push_back(done);
        ++continues;
        return cancelAt == 0 || continues < cancelAt || !Cancels(reads.back().path);
    }
    void End() override {
        for (auto it = reads.rbegin(); it != reads.rend(); ++it)
            if (!it->ended) {
                it->ended = true;
                break;
            }
        --open;
    }

    // The Continue call (counted from 1, over all reads) from which the
    // answer is no; 0 never cancels. `only`, when not empty, limits the
    // cancelling to the reads of that file.
    int cancelAt = 0;
    Path only;
    std::vector<Call> reads;
    int continues = 0;
    int open = 0; // reads begun and not ended

private:
    bool Cancels(const Path& path) const { return only.empty() || path == only; }
};

} // namespace rs::test
