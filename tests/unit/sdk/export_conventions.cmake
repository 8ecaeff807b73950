# export_conventions.cmake: checks that sdk/gantry.h's export prototypes
# (GANTRY_LIBRARY_EXPORTS) hold a library's definitions to the launcher's
# calling convention, with the 32-bit Windows compilers that build libraries.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCC=... -DCXX=... -P export_conventions.cmake
#
# Each case is a definition compiled in C or C++ that must compile, or must
# fail with the diagnostic named. One compiled case is also read as assembly:
# a C++ definition that leaves GANTRY_CALL out takes the prototype's
# convention, so its symbol carries the stdcall suffix of 20 argument bytes.
cmake_minimum_required(VERSION 3.20)
foreach(var SOURCE_DIR WORK_DIR CC CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "export_conventions.cmake needs -D${var}=...")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK_DIR})

set(hooks_c [=[
void GANTRY_CALL ProgressHook(int32_t reason) { (void)reason; }
void GANTRY_CALL PaintHook(void *window, void *dc) { (void)window; (void)dc; }
int32_t GANTRY_CALL VolumeHook(int32_t remaining, int32_t requested) { return remaining + requested; }
int32_t GANTRY_CALL WriteHook(int32_t handle, const void *buffer, int32_t count) { (void)handle; (void)buffer; return count; }
void GANTRY_CALL MessageHook(uint32_t message, uintptr_t w, intptr_t l) { (void)message; (void)w; (void)l; }
]=])
set(main_right [=[
int32_t GANTRY_CALL MainEntry(InstallContext *c, char *line, int32_t *restart, char *runAfter, void *scratch) {
    (void)c; (void)line; (void)restart; (void)runAfter; (void)scratch; return 0;
}
]=])
set(main_bare [=[
int32_t MainEntry(InstallContext *c, char *line, int32_t *restart, char *runAfter, void *scratch) {
    (void)c; (void)line; (void)restart; (void)runAfter; (void)scratch; return 0;
}
]=])
set(main_cdecl [=[
int32_t __cdecl MainEntry(InstallContext *c, char *line, int32_t *restart, char *runAfter, void *scratch) {
    (void)c; (void)line; (void)restart; (void)runAfter; (void)scratch; return 0;
}
]=])
set(main_wrong_args [=[
int32_t GANTRY_CALL MainEntry(InstallContext *c, const char *line, int32_t *restart, char *runAfter, void *scratch) {
    (void)c; (void)line; (void)restart; (void)runAfter; (void)scratch; return 0;
}
]=])
set(write_cdecl [=[
int32_t __cdecl WriteHook(int32_t handle, const void *buffer, int32_t count) { (void)handle; (void)buffer; return count; }
]=])

set(prologue_c "#define GANTRY_LIBRARY_EXPORTS\n#include \"sdk/gantry.h\"\n")
set(prologue_cxx "${prologue_c}extern \"C\" {\n")
set(epilogue_cxx "}\n")

# name | language | body variable | expected: ok, or a piece of the diagnostic
set(cases
  "c_right|c|main_right,hooks_c|ok"
  "cxx_right|cxx|main_right,hooks_c|ok"
  "c_no_convention|c|main_bare|conflicting types"
  "c_cdecl|c|main_cdecl|conflicting types"
  "cxx_cdecl|cxx|main_cdecl|conflicting declaration of C function"
  "cxx_cdecl_hook|cxx|write_cdecl|conflicting declaration of C function"
  "cxx_wrong_arguments|cxx|main_wrong_args|conflicting declaration of C function"
  "cxx_no_convention|cxx|main_bare|ok")

set(failures 0)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 language)
  list(GET fields 2 bodies)
  list(GET fields 3 expected)
  string(REPLACE "," ";" bodies "${bodies}")
  set(text "")
  foreach(body ${bodies})
    string(APPEND text "${${body}}")
  endforeach()
  if(language STREQUAL "c")
    set(file ${WORK_DIR}/${name}.c)
    file(WRITE ${file} "${prologue_c}${text}")
    set(compiler ${CC})
    set(flags -std=c11)
  else()
    set(file ${WORK_DIR}/${name}.cpp)
    file(WRITE ${file} "${prologue_cxx}${text}${epilogue_cxx}")
    set(compiler ${CXX})
    set(flags -std=c++17)
  endif()
  execute_process(
    COMMAND ${compiler} ${flags} -Wall -Wextra -Werror -O1 -S -o ${WORK_DIR}/${name}.s -I${SOURCE_DIR} ${file}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "ok")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${name}: expected to compile, failed:\n${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(status EQUAL 0)
    message(SEND_ERROR "${name}: expected to fail with \"${expected}\", compiled")
    math(EXPR failures "${failures} + 1")
  else()
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${name}: failed, but without \"${expected}\":\n${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()

# The stdcall symbol of 5 x 4 argument bytes, which the .def file's
# "MainEntry = MainEntry@20" binds.
foreach(name c_right cxx_right cxx_no_convention)
  if(EXISTS ${WORK_DIR}/${name}.s)
    file(READ ${WORK_DIR}/${name}.s assembly)
    string(FIND "${assembly}" "_MainEntry@20:" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${name}: MainEntry was not compiled as a stdcall function of 20 argument bytes")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} export convention case(s) failed")
endif()
