// man_page.cpp: the roff of gantry-pack(1). Each build option is a tagged
// paragraph (.TP) under its section's heading (.SS), its name in bold and
// its value in italics, the help's lines joined into one paragraph; usage
// lines, notes and the other commands' help are kept as written (.nf).
#include "pack/cli/man_page.h"

#include "pack/cli/build_option_table.h"
#include "pack/cli/cli.h"
#include "pack/cli/project_file.h"
#include "pack/read/extract_command.h"

namespace pack {

std::string RoffText(const std::string &text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

namespace {

// A help text kept as written, its last line end dropped.
std::string Verbatim(const std::string &text) {
    std::string body = text;
    while (!body.empty() && body.back() == '\n') body.pop_back();
    return ".nf\n" + RoffText(body) + "\n.fi\n";
}

// A row's help: its lines joined with blanks into one paragraph.
std::string Paragraph(const char *help) {
    std::string text = help;
    for (char &c : text)
        if (c == '\n') c = ' ';
    return RoffText(text) + "\n";
}

// A section heading of the table, without its trailing colon.
std::string Heading(const char *section) {
    std::string text = section;
    if (!text.empty() && text.back() == ':') text.pop_back();
    return ".SS \"" + RoffText(text) + "\"\n";
}

// The tag of a row: ".B name" and the value in italics, joined without
// blanks between the fonts (\fB...\fR \fI...\fR); rows listed together
// share a tag, one name after the other.
std::string Tag(const BuildOption &row) {
    std::string tag;
    if (row.shortName != nullptr) tag += "\\fB" + RoffText(row.shortName) + "\\fR, ";
    tag += "\\fB" + RoffText(row.name) + "\\fR";
    if (row.valueForm != nullptr) tag += " \\fI" + RoffText(row.valueForm) + "\\fR";
    return tag;
}

} // namespace

std::string ManPage(const std::string &version, const std::string &date) {
    std::string page = ".TH GANTRY\\-PACK 1 \"" + date + "\" \"gantry\\-pack " + RoffText(version) +
                       "\" \"User Commands\"\n";
    page += ".SH NAME\ngantry\\-pack \\- build, inspect and verify setup programs for 32\\-bit Windows\n";
    page +=
        ".SH SYNOPSIS\n.B gantry\\-pack\n.I command\n.RI [ options ]\n.br\n.B gantry\\-pack \\-\\-version\n";
    page += ".SH DESCRIPTION\n" + Verbatim(kToolHelp);

    page += ".SH BUILD\n" + Verbatim(kBuildUsage);
    std::string tag; // rows listed together share the next row's help
    for (size_t i = 0; i < kBuildOptionCount; ++i) {
        const BuildOption &row = kBuildOptions[i];
        if (row.help == nullptr) continue; // the project file's alone
        if (row.section != nullptr) page += Heading(row.section);
        tag += (tag.empty() ? "" : ", ") + Tag(row);
        if (*row.help == '\0') continue;
        page += ".TP\n" + tag + "\n" + Paragraph(row.help);
        tag.clear();
    }
    page += ".PP\n" + Verbatim(kBuildNotes);

    page += ".SH INSPECT\n" + Verbatim(kInspectHelp);
    page += ".SH EXTRACT\n" + Verbatim(kExtractHelp);
    page += ".SH INIT\n" + Verbatim(kInitHelp);
    page += ".SH ENVIRONMENT\n"
            ".TP\n.B SOURCE_DATE_EPOCH\n"
            "seconds since 1970\\-01\\-01 UTC: a file time later than it is recorded as it, so that the same "
            "sources give the same setup whenever they were checked out; anything but decimal digits stops "
            "the build with status 2.\n"
            ".TP\n.B TERM\n"
            "the progress line of build is redrawn with an escape sequence only on a terminal whose TERM is "
            "set and is not \\fBdumb\\fR; otherwise with a carriage return and blanks.\n"
            ".TP\n.B NO_COLOR\n"
            "set and not empty: no escape sequence is written at all.\n";
    page += ".SH EXIT STATUS\n"
            "0 done (built and verified, or every entry verified); 1 something did not decode or verify; "
            "2 usage error (an option, the project file, a destination path, SOURCE_DATE_EPOCH); 3 an input "
            "cannot be read or is unsuitable, or an output cannot be written. The statuses are never "
            "renumbered.\n";
    page += ".SH SEE ALSO\n"
            "library\\-guide.md and the example library in the package's documentation folder "
            "(/usr/share/doc/gantry).\n";
    return page;
}

} // namespace pack
