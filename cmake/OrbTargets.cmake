# Warnings are errors for our own code only; third-party headers come in as
# system includes and are left alone.
add_library(orb_warnings INTERFACE)
target_compile_options(orb_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Wformat=2 -Wimplicit-fallthrough -Werror)
# Under the sanitizers GCC's flow analysis reports uninitialised reads inside
# the standard library's own templates (std::regex); they are no findings of
# ours.
if(ORB_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(orb_warnings INTERFACE -Wno-maybe-uninitialized)
endif()

# orb_library(NAME SOURCES ... DEPENDS ...): the static library of one folder.
function(orb_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE orb_warnings)
endfunction()

# orb_program(NAME SOURCES ... DEPENDS ...): a program installed into the
# run directory. Each program is an install component of its own, named like
# it; the files every program needs beside it are the component "common". So
# scripts/run builds and installs one program without the rest:
#   cmake --install build --component common
#   cmake --install build --component ORB41
function(orb_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} orb_warnings)
  install(TARGETS ${name} RUNTIME DESTINATION . COMPONENT ${name})
endfunction()

# orb_files_beside(TARGET FILES...): copies files next to a target's binary
# after each build, where the programs look for them.
function(orb_files_beside target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARGN} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
