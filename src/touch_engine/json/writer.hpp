#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace clickvane::json {

/// Thrown when a value has no JSON form (NaN or an infinity).
struct EncodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Compact JSON writer. Numbers are written in their shortest round-trip form:
/// a `float` as a float, a `double` as a double, negative zero as "-0".
/// Callers write keys in the order they want them in the text.
class Writer {
  public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void value(float number);
    void value(double number);
    void value(int64_t number);
    void value(uint64_t number);
    void value(int32_t number) { value(static_cast<int64_t>(number)); }
    void value(bool flag);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }
    /// Empties the text but keeps its buffer, so a reused writer does not allocate.
    void clear();

  private:
    void separate();
    void raw(std::string_view text) { out_.append(text); }

    std::string out_;
    bool needsComma_ = false;
};

}  // namespace clickvane::json
