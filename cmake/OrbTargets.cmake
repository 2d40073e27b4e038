# Warnings are errors for our own code only (programs, libraries, tools,
# tests and benchmarks alike); third-party headers come in as system includes
# and are left alone. An implicit conversion that may change a value or its
# sign is an error too: a needed one is written as a cast.
add_library(orb_warnings INTERFACE)
target_compile_options(orb_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Wformat=2 -Wimplicit-fallthrough -Wconversion -Wsign-conversion -Werror)
# Under the sanitizers GCC's flow analysis reports uninitialised reads inside
# the standard library's own templates (std::regex); they are no findings of
# ours.
if(ORB_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(orb_warnings INTERFACE -Wno-maybe-uninitialized)
endif()

# Layers: each folder's code sees only its own headers and those of the
# libraries it links, so the compiler refuses an include that points up
# (docs/architecture.md). A folder's headers are reached through an include
# root of its own in the build tree, which links to them:
#   build/include/vexa/vexa/textos.h -> vexa/textos.h
#   build/include/platform/platform/sys.h -> platform/sys.h (no ui/: that is
#   build/include/platform_ui/platform/ui/...)
# The roots are made again at each configure; a header added or removed
# makes the build configure again.
function(orb_layer_root out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" root_name "${folder}")
  set(root ${PROJECT_BINARY_DIR}/include/${root_name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# orb_library(NAME SOURCES ... DEPENDS ...): the static library of one folder.
# DEPENDS names the libraries below it whose headers it includes.
function(orb_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  orb_layer_root(root)
  target_include_directories(${name} PUBLIC ${root})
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
  orb_layer_root(root)
  target_include_directories(${name} PRIVATE ${root})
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
