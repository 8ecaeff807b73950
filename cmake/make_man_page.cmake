# make_man_page.cmake: writes gantry-pack(1), in roff, from the program's own
# help, so that the manual says exactly what --help says:
#
#   cmake -DGANTRY_PACK=<gantry-pack> -DVERSION=<v> -DDATE=<YYYY-MM-DD>
#         -DOUTPUT=<gantry-pack.1> -P make_man_page.cmake
#
# The page: NAME, SYNOPSIS and DESCRIPTION from `gantry-pack --help`, a
# section per command holding its `--help` as written (build, inspect,
# extract, init), then the environment the tool reads and its exit status.
# Run from the build (pack/CMakeLists.txt) each time gantry-pack is linked;
# the date is the release's (GANTRY_RELEASE_DATE), never the build's, so the
# page is the same on every machine.

foreach(required GANTRY_PACK VERSION DATE OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "make_man_page.cmake: -D${required}=... is required")
  endif()
endforeach()

# Text as roff takes it verbatim inside .nf: backslashes doubled as \e, and a
# line that begins with . or ' kept from being read as a request.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(help_of out)
  execute_process(COMMAND "${GANTRY_PACK}" ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GANTRY_PACK} ${ARGN}: status ${status}")
  endif()
  string(REGEX REPLACE "\n+$" "" text "${text}")
  roff_text(text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(tool --help)
set(page ".TH GANTRY\\-PACK 1 \"${DATE}\" \"gantry-pack ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\ngantry\\-pack \\- build, inspect and verify setup programs for 32\\-bit Windows\n")
string(APPEND page ".SH SYNOPSIS\n.B gantry\\-pack\n.I command\n.RI [ options ]\n.br\n")
string(APPEND page ".B gantry\\-pack \\-\\-version\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${tool}\n.fi\n")
foreach(command build inspect extract init)
  help_of(text ${command} --help)
  string(TOUPPER "${command}" title)
  string(APPEND page ".SH ${title}\n.nf\n${text}\n.fi\n")
endforeach()
string(APPEND page [=[
.SH ENVIRONMENT
.TP
.B SOURCE_DATE_EPOCH
seconds since 1970\-01\-01 UTC: a file time later than it is recorded as
it, so that the same sources give the same setup whenever they were checked
out; anything but decimal digits stops the build with status 2.
.TP
.B TERM
the progress line is redrawn with escape sequences only on a terminal whose
.B TERM
is set and is not
.BR dumb ;
otherwise with a carriage return and blanks.
.TP
.B NO_COLOR
set and not empty, no escape sequences are sent at all.
.SH EXIT STATUS
0 done (built and verified, or every entry verified); 1 something did not
decode or verify; 2 usage error (an option, the project file, a destination
path, SOURCE_DATE_EPOCH); 3 an input cannot be read or is unsuitable, or an
output cannot be written. The statuses are never renumbered.
.SH SEE ALSO
library\-guide.md and the example library in the package's documentation
folder (/usr/share/doc/gantry).
]=])
file(WRITE "${OUTPUT}" "${page}")
