# The engine built as 32-bit x86 code for this Linux host (Debian's
# g++-multilib, with the i386 zlib and libdeflate): the same 32-bit code
# paths as the target's, run natively, so that the decoder's differential
# suites and the benchmark's profiles cover what the stub runs. As on the
# target: code at fixed addresses, and no frame pointer.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -fno-pie -fomit-frame-pointer")
set(CMAKE_CXX_FLAGS_INIT "-m32 -fno-pie -fomit-frame-pointer")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -no-pie")
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The system's GoogleTest libraries are 64-bit: built here from its sources.
set(GANTRY_GTEST_FROM_SOURCE ON CACHE BOOL "")
