// json_writer.h: the JSON writer of `inspect --json`, a thin layer over
// nlohmann-json (Debian's nlohmann-json3-dev) that keeps the calls in the
// order the report is written: members come out in the order they are
// added, and each is written out as it is added, so the writer holds the
// text it has written and no tree of values.
//
// Strings are written as UTF-8 when they are valid UTF-8; otherwise each
// byte is taken as the character of that code (0x80 to 0xFF as U+0080 to
// U+00FF), since paths may hold any bytes and JSON holds only Unicode.
#ifndef GANTRY_PACK_COMMON_JSON_WRITER_H
#define GANTRY_PACK_COMMON_JSON_WRITER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pack {

class JsonWriter {
public:
    JsonWriter();
    ~JsonWriter();
    JsonWriter(const JsonWriter &) = delete;
    JsonWriter &operator=(const JsonWriter &) = delete;

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(const std::string &key); // inside an object, before each value
    void String(const std::string &value);
    void Number(uint64_t value);
    void Signed(int64_t value);
    void Bool(bool value);
    void Null();

    // A member of the object being written, its key then its value; the
    // OrNull forms write null instead of the value when `present` is false.
    void StringField(const std::string &key, const std::string &value);
    void NumberField(const std::string &key, uint64_t value);
    void BoolField(const std::string &key, bool value);
    void StringOrNull(const std::string &key, bool present, const std::string &value);
    void NumberOrNull(const std::string &key, bool present, uint64_t value);
    void StringArrayField(const std::string &key, const std::vector<std::string> &values);

    // The whole document, compact (no spaces), once every container is closed.
    const std::string &text() const;
    // The same, moved out (the writer is left empty): no copy of a long report.
    std::string TakeText();

private:
    struct Tree; // the text written and the containers open; nlohmann stays out of this header
    std::unique_ptr<Tree> tree_;
};

// A string as a JSON string literal, quotes included.
std::string JsonQuote(const std::string &value);

} // namespace pack

#endif // GANTRY_PACK_COMMON_JSON_WRITER_H
