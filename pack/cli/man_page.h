// man_page.h: gantry-pack(1), the manual page, written in roff from the
// same texts and rows as the tool's --help: the tool's help, build's option
// table (build_option_table.h) with its usage lines and notes, and the help
// of inspect, extract and init. The build writes it with gantry-pack-man
// (man_main.cpp) and installs it compressed; nothing in it depends on the
// machine or the time of the build.
#ifndef GANTRY_PACK_CLI_MAN_PAGE_H
#define GANTRY_PACK_CLI_MAN_PAGE_H

#include <string>

namespace pack {

// The page for `version` dated `date` (the release's, YYYY-MM-DD).
std::string ManPage(const std::string &version, const std::string &date);

// Text as roff prints it: backslashes as \e, hyphens as \- (so that
// options stay searchable and copyable), and a line beginning with . or '
// kept from being read as a request.
std::string RoffText(const std::string &text);

} // namespace pack

#endif // GANTRY_PACK_CLI_MAN_PAGE_H
