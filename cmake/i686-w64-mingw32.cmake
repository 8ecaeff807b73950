# Cross-compiling for 32-bit Windows with mingw-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Installed with the Gantry package (share/gantry/cmake), this file also lets
# find_package(Gantry) find it. The searches above are confined to the mingw
# root, where every prefix named is looked for below that root; but a prefix
# the user names in CMAKE_PREFIX_PATH (the variable or the environment's) is
# meant as it is written, so each is made a root of its own, and CMake
# searches a path that lies in a root as it is (its headers and libraries
# too: a prefix of Linux files, /usr above all, is not one to name here).
# Without such a prefix holding a Gantry package, the package this file came
# with is the one found (Gantry_DIR, unless given), so the .deb's /usr needs
# no hint at all.
if(DEFINED ENV{CMAKE_PREFIX_PATH})
  string(REPLACE ":" ";" _gantry_env_prefixes "$ENV{CMAKE_PREFIX_PATH}")
else()
  set(_gantry_env_prefixes "")
endif()
set(_gantry_named_package OFF)
foreach(_gantry_prefix IN LISTS CMAKE_PREFIX_PATH _gantry_env_prefixes)
  if(NOT _gantry_prefix IN_LIST CMAKE_FIND_ROOT_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH "${_gantry_prefix}")
  endif()
  if(EXISTS "${_gantry_prefix}/share/gantry/cmake/GantryConfig.cmake")
    set(_gantry_named_package ON)
  endif()
endforeach()
if(NOT _gantry_named_package AND NOT DEFINED Gantry_DIR AND EXISTS "${CMAKE_CURRENT_LIST_DIR}/GantryConfig.cmake")
  set(Gantry_DIR "${CMAKE_CURRENT_LIST_DIR}" CACHE PATH "The Gantry package beside the toolchain file")
endif()
