# Warnings are errors for our own code only (programs, libraries, tools,
# tests and benchmarks alike); third-party headers come in as system includes
# and are left alone. An implicit conversion that may change a value or its
# sign is an error too: a needed one is written as a cast.
add_library(orb_warnings INTERFACE)
target_compile_options(orb_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Wformat=2 -Wimplicit-fallthrough -Wconversion -Wsign-conversion -Werror)
# Under the sanitizers GCC's flow analysis reports uninitialised reads inside
# the standard library's own templates (std::regex), and at -O1 it loses the
# ranges that show std::vector's and std::string's inlined fills and copies,
# and snprintf's output, to fit; they are no findings of ours, and the plain
# build keeps these checks.
if(ORB_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(orb_warnings INTERFACE -Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-array-bounds
                                                -Wno-stringop-overread -Wno-restrict -Wno-format-truncation)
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

# A precompiled header of the standard library's and Qt Widgets' headers for
# the user-interface library, whose sources spend a third of their compile
# time parsing them. (For the other libraries and the tests, whose time goes
# into code generation, loading one costs as much as it saves.) GCC takes it
# only where the macros it was made with are defined alike (else the build
# fails on -Winvalid-pch), so it is made with those every user of Qt has,
# QT_CORE_LIB and QT_NO_DEBUG, and the same warning flags (-Wpedantic
# changes the macros GCC defines). ccache does not cache a source compiled
# with one, so a build with a compiler launcher goes without. It is GCC's:
# clang's builds (the fuzz targets) and clang-tidy (scripts/tidy) cannot
# read it and know none of the GCC warning flags it is made with, so they go
# without it too.
if(CMAKE_CXX_COMPILER_LAUNCHER OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(orb_pch_default OFF)
else()
  set(orb_pch_default ON)
endif()
option(ORB_PCH "Precompile the standard library's and Qt's headers for the user-interface library"
       ${orb_pch_default})
if(ORB_PCH AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "ORB_PCH: the precompiled header is GCC's; left out for ${CMAKE_CXX_COMPILER_ID}")
  set(ORB_PCH OFF)
endif()
if(ORB_PCH)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/pch/orb_pch_qt.cpp
       CONTENT "// The source the precompiled header is made with.\n")
  add_library(orb_pch_qt OBJECT ${PROJECT_BINARY_DIR}/pch/orb_pch_qt.cpp)
  # Position-independent like its users (Qt asks for it).
  set_target_properties(orb_pch_qt PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(orb_pch_qt PRIVATE Qt6::Core orb_warnings)
  # Qt Gui's and Widgets' headers without their macros.
  target_include_directories(orb_pch_qt SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
                                                       $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
  target_precompile_headers(orb_pch_qt PRIVATE
    <algorithm> <array> <functional> <map> <memory> <string> <string_view> <utility> <vector>
    <QAbstractButton> <QApplication> <QComboBox> <QLabel> <QLineEdit> <QPainter> <QPointer> <QPushButton> <QWidget>)
endif()

# orb_qt_precompiled_header(TARGET): TARGET's sources start with it.
function(orb_qt_precompiled_header target)
  if(ORB_PCH)
    target_precompile_headers(${target} REUSE_FROM orb_pch_qt)
    # GCC 12 at -O2 inlines std::string's copies differently once the
    # standard headers come precompiled, and then takes them for writes out
    # of bounds; builds without precompiled headers (ccache's) keep these
    # checks.
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
                                             -Wno-restrict)
  endif()
endfunction()

# orb_library(NAME SOURCES ... DEPENDS ...): the static library of one folder.
# DEPENDS names the libraries below it whose headers it includes.
function(orb_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  orb_layer_root(root)
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE orb_warnings)
  # Only a library may hold a class that needs moc; its moc step need not
  # wait for the libraries below it to be built.
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOGEN_ORIGIN_DEPENDS OFF)
  if(Qt6::Widgets IN_LIST ARG_DEPENDS)
    orb_qt_precompiled_header(${name})
  endif()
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
