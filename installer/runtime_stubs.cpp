// runtime_stubs.cpp: small stand-ins for the pieces of the C++ runtime that
// the library's code names, so that the statically linked standard library
// brings none of its exception machinery along.
//
// The library is built without exceptions, and every setup carries it, so
// each byte of runtime it drags in is paid by every download. What these
// replace, and what they kept out (measured on gantry-installer.dll, README
// "Sizes"):
//  - the verbose terminate handler, which names a symbol demangler of about
//    50 KB;
//  - operator new and delete, whose library versions throw std::bad_alloc
//    (type information, the exception allocator, the unwinder);
//  - the std::__throw_* helpers that std::string, std::vector and the trees
//    call on a length beyond max_size() or a failed allocation: the
//    library's versions build std::logic_error and its kin, which carry
//    copy-on-write strings and their explicit instantiations, the
//    personality routine and the DWARF unwinder with it (about 70 KB of code
//    and unwind tables).
// Each ends the process as the library's own code would have ended it
// without a handler to catch the exception: through std::abort, after which
// nothing is shown to the user in either case. Nothing may unwind into the
// launcher, so there is no other way out of these.
//
// And two stand-ins for parts of the C runtime's DLL start-up. The applier
// of pseudo-relocations (the patches by which data imported without a
// declaration saying so is reached through the import table) is left out:
// the link makes none (installer/CMakeLists.txt: it fails instead of making
// one), so the applier would walk an empty list, and its code and the
// diagnostics it prints through msvcrt's stdio cost 3.5 KB. The thread-local
// storage is left out too, as the library uses none (no thread_local, no
// __declspec(thread)): its directory, its callback and the table of
// per-thread destructors behind it cost 2 KB.
#include <windows.h>

#include <bits/functexcept.h>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// A fault of the runtime's own: an allocation the heap refused, or a string
// or vector asked to grow past what it can hold. The manifest's strings are
// few and short, so neither happens in a sound run.
[[noreturn]] void RuntimeFault() { std::abort(); }

} // namespace

namespace __gnu_cxx {
void __verbose_terminate_handler() { RuntimeFault(); }
} // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { RuntimeFault(); }
void __throw_bad_array_new_length() { RuntimeFault(); }
void __throw_length_error(const char *) { RuntimeFault(); }
void __throw_logic_error(const char *) { RuntimeFault(); }
void __throw_out_of_range(const char *) { RuntimeFault(); }
void __throw_out_of_range_fmt(const char *, ...) { RuntimeFault(); }
void __throw_invalid_argument(const char *) { RuntimeFault(); }
} // namespace std

// The process heap, as the C runtime's malloc uses it, without the library's
// retry through a new-handler (none is ever set here) and its throw. A
// request of 0 bytes gets a distinct block of its own, as HeapAlloc gives.
void *operator new(std::size_t size) {
    void *block = HeapAlloc(GetProcessHeap(), 0, size);
    if (block == nullptr) RuntimeFault();
    return block;
}
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *block) noexcept {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
void operator delete[](void *block) noexcept { operator delete(block); }
void operator delete(void *block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void *block, std::size_t) noexcept { operator delete(block); }

// The C runtime's start-up calls this before any constructor runs. With no
// pseudo-relocation in the library there is nothing to apply.
extern "C" void _pei386_runtime_relocator() {}

// The start-up calls its thread-local storage's initialiser through this
// pointer when it is not null (crtdll.c's _CRT_INIT tests it). Defined here,
// null, it keeps the C runtime's definition (tlssup.o) out of the link, and
// with it the image's TLS directory and the per-thread destructor table
// (tlsthrd.o). Thread-local data added one day would need this taken out
// again: GCC's emulated TLS runs its per-thread destructors through the
// callback this leaves out.
extern "C" const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = nullptr;
