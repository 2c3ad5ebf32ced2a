#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvell::cli {

// Writes one JSON value into a string, commas and escapes taken care of.
// Members of an object are a key() followed by a value or a nested begin.
class JsonWriter {
  public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    JsonWriter& string(std::string_view text);
    JsonWriter& number(long long value);
    // With three decimals, as values are shown; NaN and infinities as null.
    JsonWriter& number(float value);
    // A register value as its format shows it: a number where the text is a
    // JSON number ("116.89941", "-2"), a string otherwise ("0x1A2B", "nan").
    JsonWriter& shownValue(std::string_view text);
    JsonWriter& boolean(bool value);
    JsonWriter& null();

    const std::string& text() const { return text_; }

  private:
    void beforeValue();

    std::string text_;
    std::vector<bool> firstInLevel_;
    bool afterKey_ = false;
};

}  // namespace orvell::cli
