/*
 * Builds the mailto link by percent-encoding the address, subject and body separately and then
 * joining them with literal "?", "&" and "=", so those separators keep their meaning whatever the
 * pieces contain. The address goes through the path rule, the other two through the stricter query
 * rule.
 */
#include "core/support_email.hpp"

#include "core/platform_wording.hpp"

namespace clickvane::SupportEmail {

const std::string_view address = CLICKVANE_SUPPORT_EMAIL;
const std::string_view appVersion = CLICKVANE_VERSION;

namespace {

constexpr bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Characters a query value keeps as they are: "&" and "=" would split the
// query, and "+" is left out because mail applications decode it as a space.
constexpr bool keptInQueryValue(char c) {
    return isUnreserved(c) || std::string_view("!$'()*,;:@/?").find(c) != std::string_view::npos;
}

// "&", "=" and "+" can stay here because they divide only the part after "?"; "?" itself must be
// encoded or it would end the address early.
constexpr bool keptInPath(char c) {
    return isUnreserved(c) || std::string_view("!$&'()*+,;=:@/").find(c) != std::string_view::npos;
}

template <typename Keep>
std::string percentEncoded(std::string_view text, Keep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (keep(c)) {
            out.push_back(c);
        } else {
            // Without the unsigned cast, a byte above 0x7F could be negative and index outside
            // kHex. Byte 0xC3 gives 12 and 3, so "%C3".
            auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

}  // namespace

std::string feedbackURL(std::string_view version, std::string_view build,
                        std::string_view osDescription) {
    std::string body =
        "\n\n----\nPlease describe what happened or what you'd like above this line.\nApp: "
        "Clickvane ";
    body.append(version).append(" (").append(build).append(")\n");
    body.append(wording::systemLabel).append(osDescription);
    return "mailto:" + percentEncoded(address, keptInPath) +
           "?subject=" + percentEncoded("[Clickvane] Feedback", keptInQueryValue) +
           "&body=" + percentEncoded(body, keptInQueryValue);
}

}  // namespace clickvane::SupportEmail
