# Turns a text table file into the entries of a C++ array, one raw string
# literal per text:
#   cmake -DINPUT=textos_ruso.txt -DOUTPUT=textos_ruso.inc -P textos_ruso.cmake
# The file holds one UTF-8 text per line, line n + 1 being text n. Inside a
# text, \n stands for a line break, \\ for a backslash and \s for a blank
# (written where a text ends in one, so that an editor trimming lines keeps
# it); any other backslash is an error.
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DINPUT=<texts> -DOUTPUT=<generated> -P textos_ruso.cmake")
endif()

file(READ "${INPUT}" content)
string(ASCII 1 backslash_mark)
string(ASCII 2 break_mark)
foreach(bad "\r" "${backslash_mark}" "${break_mark}" ")texto\"")
  string(FIND "${content}" "${bad}" at)
  if(at GREATER_EQUAL 0)
    message(FATAL_ERROR "${INPUT}: a character or sequence no text may hold, at byte ${at}")
  endif()
endforeach()
if(NOT content STREQUAL "" AND NOT content MATCHES "\n$")
  message(FATAL_ERROR "${INPUT}: the last line has no line end")
endif()

string(REGEX REPLACE "\n$" "" content "${content}")
string(REPLACE "\\\\" "${backslash_mark}" content "${content}")
string(REPLACE "\\n" "${break_mark}" content "${content}")
string(REPLACE "\\s" " " content "${content}")
string(FIND "${content}" "\\" at)
if(at GREATER_EQUAL 0)
  message(FATAL_ERROR "${INPUT}: a backslash that is none of \\n, \\\\ and \\s")
endif()

set(entries "")
if(NOT content STREQUAL "")
  string(REPLACE "\n" ")texto\",\nR\"texto(" content "${content}")
  string(REPLACE "${break_mark}" "\n" content "${content}")
  string(REPLACE "${backslash_mark}" "\\" content "${content}")
  set(entries "R\"texto(${content})texto\",\n")
endif()

get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp" "// Generated from ${input_name} at build time; edit that file instead.\n${entries}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
