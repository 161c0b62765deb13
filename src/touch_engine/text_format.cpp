#include "touch_engine/text_format.hpp"

namespace clickvane {

std::string percentText(int64_t count, int64_t total, int decimals) {
    if (total == 0) return "n/a";
    return format("{:.{}f}%", 100.0 * static_cast<double>(count) / static_cast<double>(total),
                  decimals);
}

}  // namespace clickvane
