// arg_reader.cpp: command-line walking and value parsing.
#include "pack/common/arg_reader.h"

namespace pack {

bool ArgReader::Next() {
    option_.clear();
    operand_.clear();
    inlineValue_.clear();
    hasInline_ = false;
    if (next_ >= args_.size()) return false;
    current_ = next_;
    const std::string &arg = args_[next_++];
    if (!operandsOnly_ && arg == "--") {
        operandsOnly_ = true;
        return Next();
    }
    if (operandsOnly_ || arg.size() < 2 || arg[0] != '-') {
        operand_ = arg;
        return true;
    }
    size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        option_ = arg.substr(0, equals);
        inlineValue_ = arg.substr(equals + 1);
        hasInline_ = true;
    } else {
        option_ = arg;
    }
    return true;
}

Status ArgReader::Value(std::string *value) {
    if (hasInline_) {
        *value = inlineValue_;
        return Ok();
    }
    if (next_ >= args_.size()) return Usage(option_ + " needs a value");
    *value = args_[next_++];
    return Ok();
}

Status ArgReader::NoValue() const {
    if (hasInline_) return Usage(option_ + " takes no value");
    return Ok();
}

Status ParseUnsigned(const std::string &option, const std::string &text, uint64_t max, bool units,
                     uint64_t *value) {
    std::string digits = text;
    uint64_t scale = 1;
    if (units && !digits.empty()) {
        char unit = digits.back();
        if (unit == 'k' || unit == 'K')
            scale = uint64_t{1} << 10;
        else if (unit == 'm' || unit == 'M')
            scale = uint64_t{1} << 20;
        else if (unit == 'g' || unit == 'G')
            scale = uint64_t{1} << 30;
        if (scale != 1) digits.pop_back();
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.erase(0, 2);
    }
    const std::string bad =
        option + ": \"" + text + "\" is not " +
        (max == UINT64_MAX ? std::string("a number") : "a number from 0 to " + std::to_string(max));
    if (digits.empty()) return Usage(bad);
    uint64_t v = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return Usage(bad);
        if (v > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return Usage(bad);
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    if (v > max / scale) return Usage(bad);
    *value = v * scale;
    return Ok();
}

Status ParseSigned16(const std::string &option, const std::string &text, int16_t *value) {
    std::string digits = text;
    bool negative = !digits.empty() && digits[0] == '-';
    if (negative || (!digits.empty() && digits[0] == '+')) digits.erase(0, 1);
    uint64_t magnitude;
    Status status = ParseUnsigned(option, digits, 32768, false, &magnitude);
    if (!status.ok() || (!negative && magnitude > 32767))
        return Usage(option + ": \"" + text + "\" is not a number from -32768 to 32767");
    *value =
        static_cast<int16_t>(negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude));
    return Ok();
}

} // namespace pack
