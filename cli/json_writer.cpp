/*
 * Builds JSON by appending to one string and places the commas itself. Values and keys pass
 * through beforeValue(), which looks at a stack with one flag per open object or array and at a
 * flag saying that a key was just written. The caller keeps the structure right: each begin has
 * its end, and inside an object a key comes before each value.
 */
#include "cli/json_writer.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "modbus/value_text.h"

namespace orvell::cli {

namespace {

// Appends the surrounding quotes too. Bytes from 0x80 up pass unchanged, so UTF-8 text stays as it
// is.
void appendEscaped(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    std::array<char, 8> escape{};
                    std::snprintf(escape.data(), escape.size(), "\\u%04x", c);
                    out += escape.data();
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

void JsonWriter::beforeValue() {
    // A value right after its key takes no comma; the key has already placed the one its pair
    // needs.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!firstInLevel_.empty()) {
        if (!firstInLevel_.back()) {
            text_ += ',';
        }
        firstInLevel_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    text_ += '{';
    firstInLevel_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    text_ += '}';
    // Needs an open level. The enclosing level's flag was cleared at the begin, so what follows
    // there gets its comma.
    firstInLevel_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    text_ += '[';
    firstInLevel_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    text_ += ']';
    firstInLevel_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    appendEscaped(text_, name);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    beforeValue();
    appendEscaped(text_, text);
    return *this;
}

JsonWriter& JsonWriter::number(long long value) {
    beforeValue();
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::number(float value) {
    // JSON has no NaN or infinity. The test stands ahead of beforeValue() because null() calls
    // that itself, and a second call would add a stray comma.
    if (!std::isfinite(value)) {
        return null();
    }
    beforeValue();
    text_ += threeDecimals(value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    beforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    text_ += "null";
    return *this;
}

}  // namespace orvell::cli
