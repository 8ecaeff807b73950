// line_reader.h: the one reader of the "key value" line format that the
// install manifest (manifest.h) and the install record (install_record.h)
// are written in. It cuts a text into lines and a line into fields, and
// leaves to each format what a line means: which keys it knows, whether a
// blank line or an unknown key is skipped, and how its first line reads.
//
// The line rules both formats share:
// - "\n" ends a line; a "\r" just before it is dropped, and so is one at
//   the very end of the text (the last line may lack its "\n");
// - any other "\r" is a stray one, a fault of the line that holds it;
// - a NUL byte anywhere is a fault of the whole text (FirstNulLine says on
//   which line it lies, for a format that names it);
// - fields are separated by single spaces, so two spaces in a row make an
//   empty field, and the last field a format asks for takes the rest of
//   the line, spaces and all.
//
// Bounded and allocation-free: a line and a field are views into the
// caller's bytes (never zero-terminated), found by scanning within the
// size given, so no line, however long, and no unterminated last line can
// lead past the data or make the reader allocate. Portable: no platform
// header.
#ifndef GANTRY_FORMAT_LINE_READER_H
#define GANTRY_FORMAT_LINE_READER_H

#include <stddef.h>
#include <stdint.h>

// A piece of a text: a line or a field of one, never zero-terminated; an
// empty one may have a null text.
struct TextSpan {
    const char *text;
    size_t length;
};

// True when `span` is exactly the zero-terminated `word`.
bool SpanIs(TextSpan span, const char *word);

// Splits off the first field of *rest at its first space. The field may be
// empty (two spaces in a row, or nothing left). *rest becomes what follows
// the space, the rest of the line; *hadSpace tells whether there was one,
// so that "key" and "key " are told apart (no value, an empty value).
TextSpan TakeField(TextSpan *rest, bool *hadSpace);

// What LineReader::Next found.
enum LineResult : int32_t {
    kLineRead = 0, // *line holds the next line, without its line end
    kLineEnd,      // no byte is left: the text is read
    kLineStrayCr,  // the next line holds a "\r" that does not end it
};

// Reads a text line by line. The text is not copied: the reader and the
// lines it returns point into the caller's bytes, which must outlive them.
class LineReader {
public:
    // `data` may be null when `size` is 0: the text is then read at once.
    LineReader(const char *data, size_t size) : data_(data), size_(size) {}

    // Moves to the next line; kLineRead with *line set, kLineEnd, or
    // kLineStrayCr (the line is then counted, so LineNumber() names it).
    LineResult Next(TextSpan *line);

    // The 1-based number of the line Next last returned or refused, 0
    // before the first. It stops at UINT32_MAX, beyond any text a format
    // accepts (a manifest's size is 32-bit).
    uint32_t LineNumber() const { return lineNumber_; }

    // The 1-based line of the text's first NUL byte; 0 when it holds none.
    uint32_t FirstNulLine() const;

private:
    const char *data_;
    size_t size_;
    size_t pos_ = 0;          // the first byte of the next line
    uint32_t lineNumber_ = 0; // lines begun so far
};

#endif // GANTRY_FORMAT_LINE_READER_H
