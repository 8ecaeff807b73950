# Writes OUTPUT, a header that names the engine's sources by content: the
# first 16 hex digits of a SHA-256 over the SHA-256 of each file in SOURCES
# (sorted), so that every figure can be tied to the code it measured. The
# header is rewritten only when the value changes.
# Usage: cmake -DOUTPUT=file.h "-DSOURCES=a;b;..." -P engine_id.cmake
list(SORT SOURCES)
set(digests "")
foreach(source IN LISTS SOURCES)
  file(SHA256 ${source} digest)
  get_filename_component(name ${source} NAME)
  string(APPEND digests "${name} ${digest}\n")
endforeach()
string(SHA256 id "${digests}")
string(SUBSTRING ${id} 0 16 id)
set(text "#define GANTRY_BENCH_ENGINE_ID \"${id}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${text}")
