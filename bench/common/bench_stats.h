// Median and rate of a timed operation, measured the same way for every contender.
#ifndef BENCH_COMMON_BENCH_STATS_H
#define BENCH_COMMON_BENCH_STATS_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

// A measured median and rate; valid stays false in a default Figure, which PrintFigure shows as
// not measured instead of printing zeros.
struct Figure {
    double medianUs = 0;
    double ratePerSecond = 0;
    bool valid = false;
};

// Runs op warmup times untimed, then iterations times, timing each call.
template <class Op>
Figure Measure(int warmup, int iterations, Op&& op)
{
    for (int i = 0; i < warmup; ++i)
        op();
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(iterations));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        op();
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // nth_element puts the middle sample in its sorted place without a full sort; with 2000
    // samples that is index 1000, the upper of the two middle values, so the median of an even
    // count is never an average.
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(samples.size() / 2), samples.end());
    Figure figure;
    figure.medianUs = samples[samples.size() / 2];
    // The rate divides the count by the whole timed span, clock reads included, so it need not
    // equal one million over the median.
    figure.ratePerSecond = iterations / total;
    figure.valid = true;
    return figure;
}

inline void PrintFigure(const char* what, const Figure& f)
{
    if (f.valid)
        std::printf("  %-44s median %10.1f us   rate %10.1f /s\n", what, f.medianUs, f.ratePerSecond);
    else
        std::printf("  %-44s (not measured)\n", what);
}

}  // namespace bench

#endif
