// json_writer.cpp: the report's JSON written as it goes, each value's text
// through nlohmann-json (see json_writer.h).
#include "pack/common/json_writer.h"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/install_path.h"

namespace pack {

namespace {

using Json = nlohmann::ordered_json; // members in the order they are added

// The string as valid UTF-8 (format/install_path.h's rule, the one the
// manifest and the installer read with): itself when it is, else each byte
// as the character of its code.
std::string AsUnicode(const std::string &value) {
    if (IsUtf8(value)) return value;
    std::string out;
    for (char ch : value) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Dump(const Json &json) {
    // Valid UTF-8 by AsUnicode; the replacing handler only makes sure that
    // nothing can throw.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

// The document as it is written: each value's text appended at once, so
// that what the writer holds is what it has printed and a stack of the
// containers still open, never a tree of the values. Each scalar goes
// through nlohmann's own dump, so the bytes are those its compact dump of
// the whole tree gave.
struct JsonWriter::Tree {
    struct Open {
        bool object;
        bool empty; // no member or element yet: no comma before the next
    };
    std::vector<Open> open; // the containers not yet closed, innermost last
    std::string key;        // the key of the next member of an object
    std::string text;

    // The separator, and in an object the key, before a value.
    void Before() {
        if (open.empty()) return;
        Open &container = open.back();
        if (!container.empty) text += ',';
        container.empty = false;
        if (container.object) {
            text += Dump(Json(key));
            text += ':';
        }
    }
    void Put(const Json &value) {
        Before();
        text += Dump(value);
    }
    void Begin(bool object) {
        Before();
        text += object ? '{' : '[';
        open.push_back({object, true});
    }
    void End() {
        text += open.back().object ? '}' : ']';
        open.pop_back();
    }
};

JsonWriter::JsonWriter() : tree_(new Tree) {}
JsonWriter::~JsonWriter() = default;

void JsonWriter::BeginObject() { tree_->Begin(true); }
void JsonWriter::EndObject() { tree_->End(); }
void JsonWriter::BeginArray() { tree_->Begin(false); }
void JsonWriter::EndArray() { tree_->End(); }
void JsonWriter::Key(const std::string &key) { tree_->key = AsUnicode(key); }
void JsonWriter::String(const std::string &value) { tree_->Put(Json(AsUnicode(value))); }
void JsonWriter::Number(uint64_t value) { tree_->Put(Json(value)); }
void JsonWriter::Signed(int64_t value) { tree_->Put(Json(value)); }
void JsonWriter::Bool(bool value) { tree_->Put(Json(value)); }
void JsonWriter::Null() { tree_->Put(Json(nullptr)); }

void JsonWriter::StringField(const std::string &key, const std::string &value) {
    Key(key);
    String(value);
}

void JsonWriter::NumberField(const std::string &key, uint64_t value) {
    Key(key);
    Number(value);
}

void JsonWriter::BoolField(const std::string &key, bool value) {
    Key(key);
    Bool(value);
}

void JsonWriter::StringOrNull(const std::string &key, bool present, const std::string &value) {
    Key(key);
    if (present)
        String(value);
    else
        Null();
}

void JsonWriter::NumberOrNull(const std::string &key, bool present, uint64_t value) {
    Key(key);
    if (present)
        Number(value);
    else
        Null();
}

void JsonWriter::StringArrayField(const std::string &key, const std::vector<std::string> &values) {
    Key(key);
    BeginArray();
    for (const std::string &value : values) String(value);
    EndArray();
}

const std::string &JsonWriter::text() const { return tree_->text; }

std::string JsonWriter::TakeText() { return std::move(tree_->text); }

std::string JsonQuote(const std::string &value) { return Dump(Json(AsUnicode(value))); }

} // namespace pack
