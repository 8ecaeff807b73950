// json_writer.cpp: the report's JSON through nlohmann-json (see
// json_writer.h).
#include "pack/common/json_writer.h"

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

struct JsonWriter::Tree {
    Json root;
    std::vector<Json *> open; // the containers not yet closed, innermost last
    std::string key;          // the key of the next member of an object
    bool started = false;
    std::string text;

    // Adds a value where the document is; a container is also opened.
    void Put(Json value) {
        Json *placed = nullptr;
        if (open.empty()) {
            root = std::move(value);
            placed = &root;
            started = true;
        } else if (open.back()->is_object()) {
            placed = &((*open.back())[key] = std::move(value));
        } else {
            open.back()->push_back(std::move(value));
            placed = &open.back()->back();
        }
        if (placed->is_structured()) open.push_back(placed);
    }
};

JsonWriter::JsonWriter() : tree_(new Tree) {}
JsonWriter::~JsonWriter() = default;

void JsonWriter::BeginObject() { tree_->Put(Json::object()); }
void JsonWriter::EndObject() { tree_->open.pop_back(); }
void JsonWriter::BeginArray() { tree_->Put(Json::array()); }
void JsonWriter::EndArray() { tree_->open.pop_back(); }
void JsonWriter::Key(const std::string &key) { tree_->key = AsUnicode(key); }
void JsonWriter::String(const std::string &value) { tree_->Put(AsUnicode(value)); }
void JsonWriter::Number(uint64_t value) { tree_->Put(value); }
void JsonWriter::Signed(int64_t value) { tree_->Put(value); }
void JsonWriter::Bool(bool value) { tree_->Put(value); }
void JsonWriter::Null() { tree_->Put(nullptr); }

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

const std::string &JsonWriter::text() const {
    tree_->text = tree_->started ? Dump(tree_->root) : std::string();
    return tree_->text;
}

std::string JsonQuote(const std::string &value) { return Dump(Json(AsUnicode(value))); }

} // namespace pack
