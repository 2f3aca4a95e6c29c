# Helpers shared by every component's CMakeLists.txt.
#
#   sorvek_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   sorvek_test(<target> SOURCES ... [DEPS ...] [LABELS ...] [ENV ...] [LOCK <resource>])
#   sorvek_gpu_test(<target> ...)   sorvek_test, run on the software Vulkan driver
#   sorvek_bench(<target> SOURCES ... [DEPS ...])
#   sorvek_test_headers(<target>)   a test target of its own reuses the tests' precompiled header
#
# Includes are rooted at the repository: #include "sorvek/expr/valor.hpp".

set(SORVEK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
    -Wnull-dereference -Wimplicit-fallthrough
    # GCC's own false alarms are turned off where they arise, by a `#pragma GCC
    # diagnostic` that names a warning clang does not have (-Wrestrict); GCC
    # still reports a misspelt one.
    $<$<CXX_COMPILER_ID:Clang>:-Wno-unknown-warning-option>)
# A warning in the project's own code fails its build; the fetched grammars and
# the libraries linked from the system keep their own flags.
if(SORVEK_WERROR)
  list(APPEND SORVEK_WARNINGS -Werror)
endif()

# For a library whose pixel loops the tests run over and over (cairo replays
# compared pixel by pixel): unoptimised under the sanitizers they are most of
# the test run. Debug builds only, sanitizers kept; release stays as it is.
#   target_compile_options(<target> PRIVATE ${SORVEK_HOT_LOOPS})
set(SORVEK_HOT_LOOPS $<$<CONFIG:Debug>:-O2>)

function(sorvek_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_options(${target} PRIVATE ${SORVEK_WARNINGS})
    sorvek_unity(${target} ${ARG_SOURCES})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# With SORVEK_UNITY (the dev preset), a target's sources compile a few at a
# time, as one file: most of a file's own compile is the headers and templates
# that its neighbours compile again. Sources listed here compile on their own:
# their file-local names (in an anonymous namespace) are also another file's of
# the same target. A source that stops compiling in a unity build with a
# redefinition goes here, or its helpers get names of their own (a test file
# may hold them in a namespace named after it).
set(SORVEK_UNITY_APART
  # Xlib's macros (None, Status, Display...) would reach the files after them.
  mirvane/gpu/raw_surface.cpp
  mirvane/gpu/window_sdl.cpp
  mirvane/gpu/x11_present.cpp
  mirvane/runtime/input/platform_keys.cpp
  mirvane/runtime/input/x11_keys.cpp
  mirvane/runtime/sdl_loop.cpp
  # Names of their own that a neighbour also has.
  mirvane/widgets/text_editor/pointer.cpp
  platform/flexlayout/flex_items.cpp
  sorvek/expr/valor.cpp
  mirvane/mount/tests/memo_test.cpp
  mirvane/mount/tests/retained_test.cpp
)

function(sorvek_unity target)
  if(NOT SORVEK_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  # Inside a unity file GCC takes each source for a header, and a class there
  # with a member of a file-local type for one that other files would share.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    if(rel IN_LIST SORVEK_UNITY_APART)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# GoogleTest (or Google Benchmark) and the standard headers that most tests
# include are parsed once per build, into a precompiled header that every test
# (or benchmark) object reuses: parsing them again was a few seconds of each
# object's compile. The header's own target compiles with its users' flags (a
# reused header needs the same ones), and -Winvalid-pch turns a header that the
# compiler would pass over into an error.
set(SORVEK_COMMON_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <limits> <map> <memory> <optional>
  <random> <set> <sstream> <string> <string_view> <thread> <utility> <variant>
  <vector>)

#   sorvek_reuse_headers(<target> <owner> HEADERS ... DEPS ... OPTIONS ...)
# makes <owner> the first time and lets <target> reuse its header.
function(sorvek_reuse_headers target owner)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS;OPTIONS" ${ARGN})
  # Unoptimised builds only: optimising, GCC 12 reports its false alarms inside
  # the standard headers when they come from a precompiled one.
  if(NOT SORVEK_PCH OR NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  if(NOT TARGET ${owner})
    set(src ${PROJECT_BINARY_DIR}/${owner}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "")
    add_library(${owner} OBJECT ${src})
    target_link_libraries(${owner} PRIVATE ${ARG_DEPS})
    target_compile_options(${owner} PRIVATE ${ARG_OPTIONS})
    target_precompile_headers(${owner} PRIVATE ${ARG_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Winvalid-pch>)
endfunction()

function(sorvek_test_headers target)
  sorvek_reuse_headers(${target} sorvek_test_headers
    HEADERS <gtest/gtest.h> ${SORVEK_COMMON_HEADERS}
    DEPS GTest::gtest
    OPTIONS ${SORVEK_WARNINGS})
endfunction()

function(sorvek_test target)
  if(NOT SORVEK_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LOCK" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_options(${target} PRIVATE ${SORVEK_WARNINGS})
  sorvek_unity(${target} ${ARG_SOURCES})
  sorvek_test_headers(${target})
  # One CTest entry per test case so that ctest -j spreads them over the cores.
  set(props)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  # A resource that the tests of several executables share (a fixed path).
  if(ARG_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_LOCK}")
  endif()
  # Every test sees a session bus that is not there. Without any address,
  # SDL's start forks to autolaunch one; a fork of a threaded process under
  # AddressSanitizer can leave the child stuck on the allocator's lock, and
  # the window never comes. Tests that need a bus make their own.
  set(env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/sorvek-pruebas-sin-bus ${ARG_ENV})
  # The test (and its discovery) run under `env VAR=value ...`: the ENVIRONMENT
  # property would be split at every variable by test discovery.
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "env;${env}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# The software Vulkan driver (Mesa lavapipe): GPU tests load it alone, so no
# other installed driver is probed and every machine renders the same pixels.
set(SORVEK_VULKAN_SOFTWARE_ICD /usr/share/vulkan/icd.d/lvp_icd.x86_64.json)

# The driver library that file names, kept loaded in GPU tests (pin_software_driver.cpp).
set(SORVEK_VULKAN_SOFTWARE_DRIVER libvulkan_lvp.so)
if(EXISTS ${SORVEK_VULKAN_SOFTWARE_ICD})
  file(READ ${SORVEK_VULKAN_SOFTWARE_ICD} icd_json)
  string(JSON SORVEK_VULKAN_SOFTWARE_DRIVER ERROR_VARIABLE icd_error GET "${icd_json}" ICD
         library_path)
  if(icd_error)
    set(SORVEK_VULKAN_SOFTWARE_DRIVER libvulkan_lvp.so)
  endif()
endif()
set(SORVEK_PIN_DRIVER_SOURCE ${CMAKE_CURRENT_LIST_DIR}/pin_software_driver.cpp)

# Takes the arguments of sorvek_test; ENV adds to the driver's variable. GPU
# tests run with the validation layer, which the program leaves off.
function(sorvek_gpu_test target)
  cmake_parse_arguments(ARG "" "" "ENV" ${ARGN})
  sorvek_test(${target} ${ARG_UNPARSED_ARGUMENTS}
    ENV VK_ICD_FILENAMES=${SORVEK_VULKAN_SOFTWARE_ICD} MIRVANE_GPU_VALIDATION=1 ${ARG_ENV})
  if(TARGET ${target})
    target_sources(${target} PRIVATE ${SORVEK_PIN_DRIVER_SOURCE})
    set_property(SOURCE ${SORVEK_PIN_DRIVER_SOURCE} TARGET_DIRECTORY ${target} APPEND PROPERTY
                 COMPILE_DEFINITIONS "SORVEK_SOFTWARE_DRIVER=\"${SORVEK_VULKAN_SOFTWARE_DRIVER}\"")
  endif()
endfunction()

function(sorvek_bench target)
  if(NOT SORVEK_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_options(${target} PRIVATE ${SORVEK_WARNINGS})
  # A sanitized build only checks that the benchmarks still compile and link
  # (they are measured from the release preset): their own objects leave out
  # the instrumentation and the debug information, which would double their
  # compile time. The libraries they link stay sanitized.
  set(own)
  if(SORVEK_SANITIZE)
    set(own -fno-sanitize=all -g0)
    target_compile_options(${target} PRIVATE ${own})
  endif()
  sorvek_reuse_headers(${target} sorvek_bench_headers
    HEADERS <benchmark/benchmark.h> ${SORVEK_COMMON_HEADERS}
    DEPS benchmark::benchmark
    OPTIONS ${SORVEK_WARNINGS} ${own})
endfunction()

include(GoogleTest)
