// The benchmarks' common harness: a baseline and the subject measured in
// alternating pairs (so that a change of load on the machine hits both
// alike), the minimum and the median of each, and one line per budget in a
// fixed, tab-separated form that scripts/bench collects into
// docs/performance.md. Portable: the native benchmarks time CPU, the Windows
// ones the performance counter, each passing its own measurement.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace rs::bench {

struct Spread {
    double min = 0;
    double median = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return {};
    const std::size_t n = values.size();
    const double median =
        n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median};
}

struct PairFigures {
    Spread base;
    Spread cost;
    // The subject less the baseline of the same pair: what the subject
    // costs beyond the baseline's work, which it also does.
    Spread excess;
};

// One warm-up of each, then `pairs` rounds of baseline-then-subject. Each
// measurement returns its figure (seconds, bytes, ...).
inline PairFigures RunPairs(int pairs, const std::function<double()>& baseline,
                            const std::function<double()>& subject) {
    baseline();
    subject();
    std::vector<double> base, cost, excess;
    for (int i = 0; i < pairs; ++i) {
        base.push_back(baseline());
        cost.push_back(subject());
        excess.push_back(cost.back() - base.back());
    }
    return {SpreadOf(base), SpreadOf(cost), SpreadOf(excess)};
}

// How a budget's limit is read: the subject at most `limit` times the
// baseline, at most `limit` above it, or at most `limit` on its own.
enum class Limit { Ratio, Above, AtMost };

struct Budget {
    std::string name;      // what is measured, as the table shows it
    std::string baseline;  // what the baseline is ("" for none)
    std::string unit;      // of the figures: "ms", "KiB", ...
    PairFigures figures;
    Limit kind = Limit::Ratio;
    double limit = 0;
    std::string how;       // how the figure was taken, to repeat it
};

// A budget on the subject's work beyond the baseline's: its figures are the
// excess of each pair, the baseline shown beside them as measured.
inline PairFigures BeyondBaseline(PairFigures figures) {
    figures.cost = figures.excess;
    return figures;
}

// The line scripts/bench reads:
//   RSBUDGET <tab> name <tab> baseline <tab> unit <tab> base min <tab> base median
//            <tab> subject min <tab> subject median <tab> kind <tab> limit <tab> how
// and a line for the person watching.
inline void PrintBudget(const Budget& b) {
    const char* kind = b.kind == Limit::Ratio ? "ratio" : b.kind == Limit::Above ? "above" : "atmost";
    std::printf("RSBUDGET\t%s\t%s\t%s\t%.6g\t%.6g\t%.6g\t%.6g\t%s\t%g\t%s\n", b.name.c_str(),
                b.baseline.c_str(), b.unit.c_str(), b.figures.base.min, b.figures.base.median,
                b.figures.cost.min, b.figures.cost.median, kind, b.limit, b.how.c_str());
    if (b.kind == Limit::Ratio && b.figures.base.median > 0) {
        std::printf("  %s: %s %.3g / %.3g %s (min / median), subject %.3g / %.3g, ratio %.2f "
                    "(of minima %.2f), limit %g\n",
                    b.name.c_str(), b.baseline.c_str(), b.figures.base.min,
                    b.figures.base.median, b.unit.c_str(), b.figures.cost.min,
                    b.figures.cost.median, b.figures.cost.median / b.figures.base.median,
                    b.figures.base.min > 0 ? b.figures.cost.min / b.figures.base.min : 0.0,
                    b.limit);
    }
    std::fflush(stdout);
}

} // namespace rs::bench
