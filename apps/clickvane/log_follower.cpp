#include "log_follower.hpp"

#include <algorithm>

std::vector<std::string> LogFollower::take(const std::vector<std::string>& log) {
    // The log only grows at its end and drops lines at its start, so the new
    // lines follow the longest prefix of `log` that ends what we saw.
    size_t overlap = std::min(seen_.size(), log.size());
    while (overlap > 0 &&
           !std::equal(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(overlap),
                       seen_.end() - static_cast<std::ptrdiff_t>(overlap))) {
        --overlap;
    }
    std::vector<std::string> fresh(log.begin() + static_cast<std::ptrdiff_t>(overlap), log.end());
    seen_ = log;
    return fresh;
}
