# GantrySetup.cmake: gantry_add_setup(), a setup program as a target of the
# project that builds what it carries. GantryConfig.cmake includes it, so
# find_package(Gantry) is all a project needs.
#
#   gantry_add_setup(<target>
#     [OUTPUT <file>]                 the setup (default: <target>.exe in the
#                                     current binary folder); volumes beside it
#     [TITLE <title>] [DESTINATION <folder>] [SCOPE machine|user]
#     [ID <id> [VERSION <v>] [PUBLISHER <p>]]   a product: Add/Remove Programs
#                                     and an uninstaller
#     [LICENSE <file>] [RUN_AFTER <command>]
#     [FILES <file-or-target>...]     each installed by its own name at the
#                                     destination's top
#     [FOLDERS <folder>...]           each installed with everything in it,
#                                     under its own name
#     [INSTALL <source=dest>...]      --install, as gantry-pack takes it
#     [PROJECT <setup.toml>]          a project file; the others add to it
#     [FIRST <file>] [ENTRIES <file[=name]>...]   plain mode, for a library
#                                     of one's own (LIBRARY)
#     [LIBRARY <dll-or-target>] [STUB <exe>]      default: the package's
#     [OPTIONS <option>...]           any other gantry-pack build options
#     [DEPENDS <file-or-target>...]   what a project file's sources are
#     [ALL])                          built by `cmake --build` by default
#
# Relative paths are taken from the current source folder. A name in FILES,
# ENTRIES, LIBRARY or DEPENDS that is a target of the project stands for its
# file ($<TARGET_FILE:...>) and is built first. The setup is rebuilt when any
# of its inputs changes: the files, every file below a folder (found again
# whenever the folders' contents change, CONFIGURE_DEPENDS), the project
# file, the licence, the stub, the library and gantry-pack itself. Inside a
# build the command runs with SOURCE_DATE_EPOCH when the environment of
# `cmake --build` sets it, so that the same tree gives the same setup.
include_guard(GLOBAL)

function(_gantry_setup_path out path)
  if(path MATCHES "^\\$<" OR IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_CURRENT_SOURCE_DIR}/${path}" PARENT_SCOPE)
  endif()
endfunction()

# The file a name stands for, and what the command depends on for it: a
# target of the project or a path.
function(_gantry_setup_input out_file out_depends name)
  if(TARGET "${name}")
    set(${out_file} "$<TARGET_FILE:${name}>" PARENT_SCOPE)
    set(${out_depends} "${name}" PARENT_SCOPE)
  else()
    _gantry_setup_path(file "${name}")
    set(${out_file} "${file}" PARENT_SCOPE)
    set(${out_depends} "${file}" PARENT_SCOPE)
  endif()
endfunction()

function(gantry_add_setup target)
  set(flags ALL)
  set(one OUTPUT TITLE DESTINATION SCOPE ID VERSION PUBLISHER LICENSE RUN_AFTER PROJECT FIRST LIBRARY STUB)
  set(many FILES FOLDERS INSTALL ENTRIES OPTIONS DEPENDS)
  cmake_parse_arguments(PARSE_ARGV 1 arg "${flags}" "${one}" "${many}")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gantry_add_setup(${target}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_PROJECT AND NOT arg_FIRST AND NOT arg_FILES AND NOT arg_FOLDERS AND NOT arg_INSTALL)
    message(FATAL_ERROR "gantry_add_setup(${target}): nothing to carry: give FILES, FOLDERS, INSTALL, "
                        "PROJECT or FIRST")
  endif()
  if(arg_FIRST AND (arg_FILES OR arg_FOLDERS OR arg_INSTALL))
    message(FATAL_ERROR "gantry_add_setup(${target}): FIRST (plain mode) excludes FILES, FOLDERS and INSTALL "
                        "(install mode)")
  endif()

  if(arg_OUTPUT)
    if(IS_ABSOLUTE "${arg_OUTPUT}")
      set(output "${arg_OUTPUT}")
    else()
      set(output "${CMAKE_CURRENT_BINARY_DIR}/${arg_OUTPUT}")
    endif()
  else()
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}.exe")
  endif()

  set(args build)
  set(depends "")
  if(arg_PROJECT)
    _gantry_setup_path(project "${arg_PROJECT}")
    list(APPEND args "${project}")
    list(APPEND depends "${project}")
  endif()
  list(APPEND args -q -o "${output}")

  if(arg_STUB)
    _gantry_setup_path(stub "${arg_STUB}")
  else()
    set(stub "${GANTRY_STUB}")
  endif()
  list(APPEND args --stub "${stub}")
  list(APPEND depends "${stub}")

  if(arg_LIBRARY)
    _gantry_setup_input(library library_depends "${arg_LIBRARY}")
    list(APPEND depends ${library_depends})
  elseif(NOT arg_FIRST)
    set(library "${GANTRY_INSTALLER_LIBRARY}")
    list(APPEND depends "${library}")
  else()
    message(FATAL_ERROR "gantry_add_setup(${target}): FIRST needs LIBRARY, the library that reads it")
  endif()
  list(APPEND args --library "${library}")

  if(arg_FIRST)
    _gantry_setup_input(first first_depends "${arg_FIRST}")
    list(APPEND args --first "${first}")
    list(APPEND depends ${first_depends})
  endif()

  foreach(name IN LISTS arg_FILES)
    _gantry_setup_input(file file_depends "${name}")
    if(TARGET "${name}")
      set(stored "$<TARGET_FILE_NAME:${name}>")
    else()
      get_filename_component(stored "${file}" NAME)
    endif()
    list(APPEND args --install "${file}=${stored}")
    list(APPEND depends ${file_depends})
  endforeach()

  foreach(folder IN LISTS arg_FOLDERS)
    _gantry_setup_path(path "${folder}")
    get_filename_component(stored "${path}" NAME)
    list(APPEND args --install-dir "${path}=${stored}")
    # Every file below it, found again when the folder's contents change.
    file(GLOB_RECURSE below CONFIGURE_DEPENDS LIST_DIRECTORIES false "${path}/*")
    list(APPEND depends "${path}" ${below})
  endforeach()

  foreach(item IN LISTS arg_INSTALL)
    string(FIND "${item}" "=" equals)
    if(equals EQUAL -1)
      set(source "${item}")
      set(rest "")
    else()
      string(SUBSTRING "${item}" 0 ${equals} source)
      string(SUBSTRING "${item}" ${equals} -1 rest)
    endif()
    _gantry_setup_path(path "${source}")
    list(APPEND args --install "${path}${rest}")
    if(NOT path MATCHES "[*?]")
      list(APPEND depends "${path}")
    endif()
  endforeach()

  foreach(item IN LISTS arg_ENTRIES)
    string(FIND "${item}" "=" equals)
    if(equals EQUAL -1)
      set(source "${item}")
      set(rest "")
    else()
      string(SUBSTRING "${item}" 0 ${equals} source)
      string(SUBSTRING "${item}" ${equals} -1 rest)
    endif()
    _gantry_setup_input(path entry_depends "${source}")
    if(rest STREQUAL "" AND TARGET "${source}")
      set(rest "=$<TARGET_FILE_NAME:${source}>")
    endif()
    list(APPEND args --entry "${path}${rest}")
    list(APPEND depends ${entry_depends})
  endforeach()

  foreach(field TITLE DESTINATION SCOPE ID VERSION PUBLISHER RUN_AFTER)
    if(DEFINED arg_${field})
      string(TOLOWER "${field}" option)
      string(REPLACE "_" "-" option "${option}")
      list(APPEND args "--${option}" "${arg_${field}}")
    endif()
  endforeach()
  if(arg_LICENSE)
    _gantry_setup_path(license "${arg_LICENSE}")
    list(APPEND args --license "${license}")
    list(APPEND depends "${license}")
  endif()
  list(APPEND args ${arg_OPTIONS})

  foreach(name IN LISTS arg_DEPENDS)
    _gantry_setup_input(file file_depends "${name}")
    list(APPEND depends ${file_depends})
  endforeach()

  set(all "")
  if(arg_ALL)
    set(all ALL)
  endif()
  get_filename_component(output_name "${output}" NAME)
  add_custom_command(OUTPUT "${output}"
    COMMAND Gantry::pack ${args}
    DEPENDS "${GANTRY_PACK}" ${depends}
    COMMENT "Building setup ${output_name}"
    VERBATIM COMMAND_EXPAND_LISTS)
  add_custom_target(${target} ${all} DEPENDS "${output}")
  set_target_properties(${target} PROPERTIES GANTRY_SETUP_FILE "${output}")
endfunction()
