// json_writer.h: a small streaming JSON writer for `inspect --json`.
//
// Strings are written as UTF-8 when they are valid UTF-8; otherwise each byte
// from 0x80 up is written as \u00XX (paths may hold any bytes).
#ifndef GANTRY_PACK_JSON_WRITER_H
#define GANTRY_PACK_JSON_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

class JsonWriter {
public:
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
    const std::string &text() const { return out_; }

private:
    void BeforeValue();
    std::string out_;
    std::vector<bool> first_; // per open container: no member written yet
    bool afterKey_ = false;
};

std::string JsonQuote(const std::string &value);

} // namespace pack

#endif // GANTRY_PACK_JSON_WRITER_H
