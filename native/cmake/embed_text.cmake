# Writes a C++ source whose one function answers a file's bytes exactly as the
# file holds them:
#   cmake -DSOURCE=<file> -DOUTPUT=<source.cpp> -DHEADER=<header to include>
#         -DNAMESPACE=<namespace> -DFUNCTION=<function name> -P embed_text.cmake
foreach(variable SOURCE OUTPUT HEADER NAMESPACE FUNCTION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "embed_text.cmake needs -D${variable}=...")
  endif()
endforeach()

# Every byte as a hexadecimal escape, 32 bytes to a line of the literal.
file(READ "${SOURCE}" hex HEX)
string(LENGTH "${hex}" length)
set(literal "")
set(at 0)
while(at LESS length)
  string(SUBSTRING "${hex}" ${at} 64 piece)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" piece "${piece}")
  string(APPEND literal "\n      \"${piece}\"")
  math(EXPR at "${at} + 64")
endwhile()
if(literal STREQUAL "")
  set(literal " \"\"")
endif()

get_filename_component(source_name "${SOURCE}" NAME)
file(WRITE "${OUTPUT}.part" "// Generated from ${source_name} by embed_text.cmake; edit that file instead.
#include \"${HEADER}\"

namespace ${NAMESPACE} {

std::string_view ${FUNCTION}() {
  static constexpr char text[] =${literal};
  return {text, sizeof text - 1};
}

}  // namespace ${NAMESPACE}
")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
