# GantryCPack.cmake: CPack makes a setup program of the project's install()
# rules. In the project, after find_package(Gantry):
#
#   include(GantryCPack)    # before include(CPack)
#   include(CPack)
#
# and `cpack` (or `cpack -G External`) in the build folder writes
# <CPACK_PACKAGE_FILE_NAME>.exe there. CPack installs the project into a
# staging folder of its own (CPack's External generator with staging), and
# GantryCPackScript.cmake packs that folder with gantry-pack, everything in
# it at the destination folder's top. CPack's own fields give the setup's:
#
#   CPACK_PACKAGE_NAME               the title (CPACK_GANTRY_TITLE replaces it)
#                                    and the id, letters, digits and . _ - { }
#                                    kept and anything else made "-"
#                                    (CPACK_GANTRY_ID replaces it)
#   CPACK_PACKAGE_VERSION            the registered version
#   CPACK_PACKAGE_VENDOR             the registered publisher
#   CPACK_PACKAGE_INSTALL_DIRECTORY  the destination, $PROGRAMFILES\<it>
#                                    (CPACK_GANTRY_DESTINATION replaces it)
#   CPACK_RESOURCE_FILE_LICENSE      the licence page, unless it is CMake's
#                                    own placeholder text
#   CPACK_PACKAGE_EXECUTABLES        pairs of program and label: a Start menu
#                                    shortcut $STARTMENU\<install dir>\<label>
#                                    to $DEST\bin\<program>.exe (the folder:
#                                    CPACK_GANTRY_EXECUTABLES_DIRECTORY)
#
# Every setup made this way has an id, and so an uninstaller and an entry in
# Add/Remove Programs, as CPack's other Windows generators give. Further
# gantry-pack build options go in CPACK_GANTRY_OPTIONS (a list: --scope user,
# --run-after ..., --volume-size 1440k). SOURCE_DATE_EPOCH in cpack's
# environment reaches gantry-pack. CPack's components are installed as one.
include_guard(GLOBAL)

if(NOT GANTRY_PACK OR NOT GANTRY_STUB OR NOT GANTRY_INSTALLER_LIBRARY)
  message(FATAL_ERROR "GantryCPack: find_package(Gantry) first")
endif()

if(NOT DEFINED CPACK_GENERATOR)
  set(CPACK_GENERATOR External)
endif()
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/GantryCPackScript.cmake")
set(CPACK_MONOLITHIC_INSTALL ON)
# What the script, which runs in cpack's own process, needs of the package.
set(CPACK_GANTRY_PACK "${GANTRY_PACK}")
set(CPACK_GANTRY_STUB "${GANTRY_STUB}")
set(CPACK_GANTRY_INSTALLER_LIBRARY "${GANTRY_INSTALLER_LIBRARY}")
