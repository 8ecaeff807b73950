// runtime_stubs.cpp: keeps the C++ runtime's diagnostic machinery out of the
// library.
//
// The library is built without exceptions, but the statically linked
// standard library still names its verbose terminate handler, which brings
// in a symbol demangler of about 50 KB. Every setup carries this library, so
// a terminate here ends the process plainly instead: nothing would be shown
// to the user in either case.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
} // namespace __gnu_cxx
