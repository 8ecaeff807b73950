# install.cmake: the installable tool and SDK, and its Debian package (host
# build only; included from the top-level CMakeLists.txt).
#
# `cmake --install build/host` lays out, under the prefix:
#   bin/gantry-pack
#   share/gantry/gantry-stub.exe, share/gantry/gantry-installer.dll
#   include/gantry/gantry.h
#   share/gantry/cmake/GantryConfig.cmake, GantryConfigVersion.cmake,
#     i686-w64-mingw32.cmake (the toolchain file), GantrySetup.cmake
#     (gantry_add_setup), GantryCPack.cmake and GantryCPackScript.cmake
#   share/doc/gantry/library-guide.md, share/doc/gantry/example/
# gantry-pack finds the stub and the standard installer in ../share/gantry from
# its own folder (pack/cli/tool_paths.cpp). `cpack` in build/host makes the
# Debian package of the same files under /usr.
#
# The Windows programs come from the win32 build, which is a separate build
# of its own toolchain: the host install takes them from GANTRY_WIN32_DIR,
# which must have been built first (./run.sh build builds both).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(GANTRY_WIN32_DIR "${CMAKE_SOURCE_DIR}/build/win32" CACHE PATH
    "The win32 build whose stub and standard installer the install and the package carry")
set(GANTRY_DATA_DIR ${CMAKE_INSTALL_DATADIR}/gantry)
set(GANTRY_CMAKE_DIR ${GANTRY_DATA_DIR}/cmake)

install(TARGETS gantry-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A missing win32 build stops the install with a message naming the folder,
# before anything is copied.
install(CODE "
  foreach(file gantry-stub.exe gantry-installer.dll)
    if(NOT EXISTS \"${GANTRY_WIN32_DIR}/\${file}\")
      message(FATAL_ERROR \"${GANTRY_WIN32_DIR}/\${file}: not built; build the win32 preset first, or set GANTRY_WIN32_DIR\")
    endif()
  endforeach()")
install(FILES ${GANTRY_WIN32_DIR}/gantry-stub.exe ${GANTRY_WIN32_DIR}/gantry-installer.dll
        DESTINATION ${GANTRY_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/sdk/gantry.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/gantry)

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/GantryConfig.cmake.in
  ${CMAKE_BINARY_DIR}/GantryConfig.cmake
  INSTALL_DESTINATION ${GANTRY_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR GANTRY_DATA_DIR)
# The package holds no code built for the machine that finds it (a header,
# Windows programs, a host tool run as a program): any architecture fits.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/GantryConfigVersion.cmake
  VERSION ${GANTRY_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
# The mingw-w64 toolchain file this project builds its Windows programs
# with, for a library's own build (sdk/example).
# gantry_add_setup() and the CPack route beside them.
install(FILES ${CMAKE_BINARY_DIR}/GantryConfig.cmake ${CMAKE_BINARY_DIR}/GantryConfigVersion.cmake
              ${CMAKE_SOURCE_DIR}/cmake/i686-w64-mingw32.cmake ${CMAKE_SOURCE_DIR}/cmake/GantrySetup.cmake
              ${CMAKE_SOURCE_DIR}/cmake/GantryCPack.cmake ${CMAKE_SOURCE_DIR}/cmake/GantryCPackScript.cmake
        DESTINATION ${GANTRY_CMAKE_DIR})

install(FILES ${CMAKE_SOURCE_DIR}/docs/library-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's own fields, which the Debian package's control file, its
# changelog and copyright file and the manual page are written from. Set them
# on the cache (-DGANTRY_MAINTAINER=...) for a package of one's own.
set(GANTRY_MAINTAINER "Gantry maintainers <maintainers@users.noreply.c-seed-5e81f0a0.example>" CACHE STRING
    "Name and address of the package's maintainer (Debian Maintainer field, changelog)")
set(GANTRY_COPYRIGHT "2026-2027 the Gantry maintainers" CACHE STRING "The copyright holders (debian/copyright)")
set(GANTRY_LICENSE "unspecified" CACHE STRING "The licence's short name (debian/copyright)")
set(GANTRY_LICENSE_FILE "" CACHE FILEPATH "The licence's full text (debian/copyright); empty: none chosen yet")
# The release's date, not the build's: the changelog's and the manual's, the
# same on every machine.
set(GANTRY_RELEASE_DATE 2027-01-05)
set(GANTRY_RELEASE_DATE_RFC2822 "Tue, 05 Jan 2027 00:00:00 +0000")

if(GANTRY_LICENSE_FILE)
  file(READ "${GANTRY_LICENSE_FILE}" GANTRY_LICENSE_TEXT)
else()
  set(GANTRY_LICENSE_TEXT "No licence has been chosen yet: set GANTRY_LICENSE and GANTRY_LICENSE_FILE.")
endif()
# A licence text as the copyright format holds it: each line indented by a
# blank, an empty line written " .".
string(REGEX REPLACE "\n+$" "" GANTRY_LICENSE_TEXT "${GANTRY_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" GANTRY_LICENSE_TEXT "${GANTRY_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" GANTRY_LICENSE_TEXT "${GANTRY_LICENSE_TEXT}")
string(REPLACE "\n" "\n " GANTRY_LICENSE_TEXT " ${GANTRY_LICENSE_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/package/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)

# gantry-pack(1), written from the texts and the option table --help is
# printed from (pack/cli/man_page.h), and the changelog, compressed as Debian
# keeps them (gzip -9n: no name or time inside, so the bytes follow the text
# alone).
find_program(GANTRY_GZIP gzip REQUIRED)
set(GANTRY_MAN_PAGE ${CMAKE_BINARY_DIR}/package/gantry-pack.1)
add_custom_command(OUTPUT ${GANTRY_MAN_PAGE}.gz ${GANTRY_MAN_PAGE}
  COMMAND gantry-pack-man ${GANTRY_VERSION} ${GANTRY_RELEASE_DATE} ${GANTRY_MAN_PAGE}
  COMMAND ${GANTRY_GZIP} -9nkf ${GANTRY_MAN_PAGE}
  DEPENDS gantry-pack-man
  COMMENT "Writing gantry-pack(1)" VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND ${GANTRY_GZIP} -9nkf ${CMAKE_BINARY_DIR}/package/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog VERBATIM)
add_custom_target(gantry-package-docs ALL DEPENDS ${GANTRY_MAN_PAGE}.gz ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${GANTRY_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz ${CMAKE_BINARY_DIR}/package/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/sdk/example/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/example)

# The Debian package: `cpack` in the host build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gantry)
set(CPACK_PACKAGE_VERSION ${GANTRY_VERSION})
set(CPACK_PACKAGE_VENDOR "Gantry")
set(CPACK_PACKAGE_CONTACT "${GANTRY_MAINTAINER}")
# The synopsis within Debian's 80 characters; the extended description
# below it, one paragraph.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "setup programs for 32-bit Windows: packing tool, launcher, installer, SDK")
# Debian shows each line of it as written: kept under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Gantry builds setup programs for 32-bit Windows on a Linux machine."
  "gantry-pack packs files, folders and an install manifest behind a small"
  "launcher stub and checks the result through the launcher's own decoder;"
  "the standard installer library installs, registers and uninstalls a"
  "product on Windows."
  "."
  "The package also carries the SDK for installer libraries of one's own (a C"
  "header, a guide and an example), a CMake package with gantry_add_setup()"
  "and a CPack route, the mingw-w64 toolchain file and the gantry-pack(1)"
  "manual page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The shared libraries gantry-pack links (libdeflate, the C++ runtime), as
# dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
