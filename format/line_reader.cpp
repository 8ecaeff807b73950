// line_reader.cpp: cutting a "key value" text into lines and fields (the
// rules in line_reader.h).
#include "format/line_reader.h"

#include <string.h>

namespace {

// One more line begun, saturating: a line count never wraps to a number
// that would name an earlier line.
uint32_t NextLineNumber(uint32_t number) { return number == UINT32_MAX ? number : number + 1; }

} // namespace

bool SpanIs(TextSpan span, const char *word) {
    const size_t n = strlen(word);
    return span.length == n && (n == 0 || memcmp(span.text, word, n) == 0);
}

TextSpan TakeField(TextSpan *rest, bool *hadSpace) {
    // An empty rest may have no bytes behind it at all (a null text).
    const char *space =
        rest->length == 0 ? nullptr : static_cast<const char *>(memchr(rest->text, ' ', rest->length));
    TextSpan field;
    field.text = rest->text;
    if (space == nullptr) {
        field.length = rest->length;
        rest->text += rest->length;
        rest->length = 0;
        *hadSpace = false;
    } else {
        field.length = static_cast<size_t>(space - rest->text);
        rest->text = space + 1;
        rest->length -= field.length + 1;
        *hadSpace = true;
    }
    return field;
}

LineResult LineReader::Next(TextSpan *line) {
    if (pos_ >= size_) return kLineEnd;
    lineNumber_ = NextLineNumber(lineNumber_);
    const char *begin = data_ + pos_;
    const size_t left = size_ - pos_;
    const char *newline = static_cast<const char *>(memchr(begin, '\n', left));
    TextSpan text;
    text.text = begin;
    text.length = newline != nullptr ? static_cast<size_t>(newline - begin) : left;
    pos_ += text.length + (newline != nullptr ? 1 : 0);
    if (text.length > 0 && text.text[text.length - 1] == '\r') --text.length;
    if (memchr(text.text, '\r', text.length) != nullptr) return kLineStrayCr;
    *line = text;
    return kLineRead;
}

uint32_t LineReader::FirstNulLine() const {
    if (size_ == 0) return 0; // data_ may then be null
    const char *nul = static_cast<const char *>(memchr(data_, 0, size_));
    if (nul == nullptr) return 0;
    uint32_t number = 1;
    for (const char *p = data_; p < nul; ++p)
        if (*p == '\n') number = NextLineNumber(number);
    return number;
}
