/*
 * Checks the mailto link offered for feedback. The tests build a link from version texts, take it
 * apart again with a small parser and compare the decoded subject and body. Inputs contain
 * characters with a meaning inside a URL, so missing escaping would change the parsed result.
 */
#include "core/support_email.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace clickvane {
namespace {

// Turns each percent sign and the two hex digits after it into one byte, so %5B becomes an opening
// bracket. A percent sign too near the end is copied as it is; digits that are not hex make stoi
// throw. A plus sign stays a plus sign.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

struct MailtoURL {
    std::string address;
    std::map<std::string, std::string> query;  // decoded values
};

MailtoURL parseMailto(std::string_view url) {
    EXPECT_TRUE(url.starts_with("mailto:")) << url;
    url.remove_prefix(7);
    MailtoURL parsed;
    size_t question = url.find('?');
    parsed.address = percentDecoded(url.substr(0, question));
    // Relies on a question mark being present.
    std::string_view query = url.substr(question + 1);
    while (!query.empty()) {
        std::string_view item = query.substr(0, query.find('&'));
        size_t equals = item.find('=');
        // Splitting comes before decoding, so an escaped & or = inside a value cannot be taken for
        // a separator.
        parsed.query[std::string(item.substr(0, equals))] = percentDecoded(item.substr(equals + 1));
        // Removes the item and its &. The last item has none, so min keeps the count within the
        // text: for "b=2" it removes 3 characters, not 4.
        query.remove_prefix(std::min(query.size(), item.size() + 1));
    }
    return parsed;
}

TEST(SupportEmail, FeedbackURLCarriesSubjectAndVersions) {
    std::string url =
        SupportEmail::feedbackURL("1.2", "45", "Debian GNU/Linux 12 (bookworm) & co = 100%");
    EXPECT_EQ(url.substr(0, url.find("&body=")), "mailto:" + std::string(SupportEmail::address) +
                                                     "?subject=%5BClickvane%5D%20Feedback");
    MailtoURL parsed = parseMailto(url);
    EXPECT_EQ(parsed.address, SupportEmail::address);
    ASSERT_EQ(parsed.query.size(), 2u);
    EXPECT_EQ(parsed.query["subject"], "[Clickvane] Feedback");
    EXPECT_EQ(parsed.query["body"],
              "\n\n----\nPlease describe what happened or what you'd like above this line.\n"
              "App: Clickvane 1.2 (45)\nLinux: Debian GNU/Linux 12 (bookworm) & co = 100%");
}

TEST(SupportEmail, PlusSignsAreEscaped) {
    std::string url = SupportEmail::feedbackURL("1.0+beta", "7", "C++ ünï");
    // Many readers of query strings take a plus sign for a space, so "1.0+beta" must travel as
    // 1.0%2Bbeta.
    EXPECT_EQ(url.find('+'), std::string::npos) << url;
    EXPECT_EQ(url.find(' '), std::string::npos) << url;
    EXPECT_NE(url.find("1.0%2Bbeta"), std::string::npos) << url;
    std::string body = parseMailto(url).query["body"];
    EXPECT_EQ(body.substr(body.find("App:")), "App: Clickvane 1.0+beta (7)\nLinux: C++ ünï");
}

TEST(SupportEmail, BuildSettings) {
    EXPECT_NE(SupportEmail::address.find('@'), std::string_view::npos);
    EXPECT_FALSE(SupportEmail::appVersion.empty());
}

}  // namespace
}  // namespace clickvane
