/*
 * Builds JSON text piece by piece in one string. Each value and key first passes beforeValue(),
 * which decides on a comma from two pieces of shared state: a stack with one "still empty" flag
 * per open object or array, and a flag set by key(). Strings and keys go through the same
 * escaping. Callers must pair each begin with its end and follow each key() with one value, then
 * take the result from text().
 */
#include "cli/output/json_writer.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <regex>

#include "modbus/value_text.h"

namespace orvell::cli {

namespace {

// The length of the well-formed UTF-8 sequence at the front of `text`, 0 when
// it is none (a stray continuation byte, an overlong form, a surrogate, a
// cut-off sequence).
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms. The second
    // byte's limits narrow for four leads: 0xE0 and 0xF0 against overlong forms, 0xED against
    // surrogates, 0xF4 against code points beyond U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test must come first, since byte(1) would read past a cut-off sequence.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Text from outside (a device path, a system message) may be in any encoding:
// a byte that is not part of well-formed UTF-8 becomes U+FFFD, so that the
// output stays JSON.
void appendEscaped(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = utf8Length(text.substr(i));
            if (length == 0) {
                out += "\xEF\xBF\xBD";
            } else {
                out += text.substr(i, length);
                // The loop's own increment steps over the last byte of the sequence.
                i += length - 1;
            }
            continue;
        }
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

// A value right after its key takes no comma, as key() has already placed it. Otherwise a comma
// precedes all but the first entry of the innermost level; at the top level there is none.
void JsonWriter::beforeValue() {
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

JsonWriter& JsonWriter::shownValue(std::string_view text) {
    // The whole text must match JSON's number grammar, so "007" and "+5" become strings. Being
    // static, the expression is compiled only once.
    static const std::regex jsonNumber(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
    if (!std::regex_match(text.begin(), text.end(), jsonNumber)) {
        return string(text);
    }
    beforeValue();
    text_ += text;
    return *this;
}

JsonWriter& JsonWriter::number(float value) {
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
