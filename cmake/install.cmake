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
install(DIRECTORY ${CMAKE_SOURCE_DIR}/sdk/example/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/example)

# The Debian package: `cpack` in the host build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gantry)
set(CPACK_PACKAGE_VERSION ${GANTRY_VERSION})
set(CPACK_PACKAGE_VENDOR "Gantry")
set(CPACK_PACKAGE_CONTACT "Gantry developers <gantry@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "setup launcher for 32-bit Windows: packing tool, stub, standard installer and SDK")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The shared libraries gantry-pack links (libdeflate, the C++ runtime), as
# dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
