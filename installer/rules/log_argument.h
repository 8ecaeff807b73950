// log_argument.h: the standard installer library's "/LOG=path" argument,
// which asks for a plain-text log of the run.
//
// The argument may stand anywhere in the command line, at its start or after
// a space, also as one token in quotes ("/LOG=C:\my logs\setup.log", as a
// program that quotes its arguments passes one). Its value is, in quotes, up
// to the closing quote (/LOG="C:\my logs\setup.log"); otherwise up to the
// next " /" that starts another argument, or the end of the line, trailing
// spaces dropped. So a log path may hold spaces, and "/D=", which takes the
// rest of the line, may come before or after it.
//
// Portable: no Windows header, so the host's unit tests run the same code.
#ifndef GANTRY_INSTALLER_RULES_LOG_ARGUMENT_H
#define GANTRY_INSTALLER_RULES_LOG_ARGUMENT_H

#include <string>

// Finds the first "/LOG=" argument of `commandLine`. True when there is one:
// *path is its value (possibly empty) and *rest the line without the
// argument and the space before it, to be searched for the other arguments.
// False when there is none: *rest is the whole line. A null line has none.
bool TakeLogArgument(const char *commandLine, std::string *path, std::string *rest);

#endif // GANTRY_INSTALLER_RULES_LOG_ARGUMENT_H
