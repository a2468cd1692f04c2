#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

// Summaries of timed runs, for any container of doubles (std::vector, QList).
namespace ferrow::bench {

// The sample at fraction p (0…1) of the sorted runs, by the lower rank: p 0.5 of four
// runs is the third. 0 when there are none.
template <typename Samples>
double percentile(Samples values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto count = std::size_t(values.size());
    return values[std::min(count - 1, std::size_t(p * double(count)))];
}

template <typename Samples>
double median(Samples values)
{
    return percentile(std::move(values), 0.5);
}

} // namespace ferrow::bench
