// json_writer.cpp: the JSON writer and its string quoting.
#include "pack/json_writer.h"

#include <cstdio>

namespace pack {

namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when there is none.
size_t Utf8Length(const std::string &s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t length = c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return length;
}

bool IsUtf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t length = Utf8Length(s, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

} // namespace

std::string JsonQuote(const std::string &value) {
    bool utf8 = IsUtf8(value);
    std::string out = "\"";
    for (char ch : value) {
        unsigned char c = static_cast<unsigned char>(ch);
        char escape[8];
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || (c >= 0x80 && !utf8)) {
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ",";
        first_.back() = false;
    }
}

void JsonWriter::BeginObject() {
    BeforeValue();
    out_ += "{";
    first_.push_back(true);
}

void JsonWriter::EndObject() {
    first_.pop_back();
    out_ += "}";
}

void JsonWriter::BeginArray() {
    BeforeValue();
    out_ += "[";
    first_.push_back(true);
}

void JsonWriter::EndArray() {
    first_.pop_back();
    out_ += "]";
}

void JsonWriter::Key(const std::string &key) {
    BeforeValue();
    out_ += JsonQuote(key) + ":";
    afterKey_ = true;
}

void JsonWriter::String(const std::string &value) {
    BeforeValue();
    out_ += JsonQuote(value);
}

void JsonWriter::Number(uint64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::Signed(int64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
}

} // namespace pack
