# Helpers for the test, benchmark and tool executables.

# kestrelmoor_define_where_used(TARGET NAME VALUE): defines NAME=VALUE only for the target's sources
# whose text names NAME. Meant for absolute paths of this checkout: on every other source the
# command line then names none, so a second clone reuses the compiler cache's objects.
function(kestrelmoor_define_where_used target name value)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(src IN LISTS sources)
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${dir}")
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
      continue() # generated at build time
    endif()
    file(STRINGS "${path}" uses REGEX "${name}" LIMIT_COUNT 1)
    if(uses)
      set_property(SOURCE "${src}" APPEND PROPERTY COMPILE_DEFINITIONS ${name}="${value}")
    endif()
  endforeach()
endfunction()

# kestrelmoor_matching_test_sources(OUT SOURCES...): with KESTRELMOOR_TEST_SOURCES_MATCHING set (a
# regular expression), keeps of the *Test.cpp sources only those whose text matches it, so a
# sanitizer tree compiles just the test files whose tests it runs; other sources stay. A source that
# is kept or dropped makes the tree re-configure when it changes. Unset: every source.
function(kestrelmoor_matching_test_sources out)
  if(NOT KESTRELMOOR_TEST_SOURCES_MATCHING)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(kept "")
  foreach(src IN LISTS ARGN)
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
    if(NOT src MATCHES "Test\\.cpp$")
      list(APPEND kept "${src}")
      continue()
    endif()
    file(STRINGS "${path}" matches REGEX "${KESTRELMOOR_TEST_SOURCES_MATCHING}" LIMIT_COUNT 1)
    if(matches)
      list(APPEND kept "${src}")
    endif()
  endforeach()
  if(NOT kept)
    # Nothing matches: the executable keeps everything (no tree builds it for the matching tests).
    set(kept ${ARGN})
  endif()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# kestrelmoor_precompile_common(TARGET HEADERS...): precompiles, for the target's sources, the
# standard and library headers nearly every test and benchmark source parses (nine tenths of a test
# source's preprocessed text), plus the given framework headers. The libraries never use it, so the
# release tree still finds a source that misses an include; the ThreadSanitizer tree turns it off
# for the tests it compiles. With the compiler cache, scripts/build-env.sh sets the sloppiness the
# cache needs to accept precompiled headers.
function(kestrelmoor_precompile_common target)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE
    ${ARGN}
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <filesystem> <fstream>
    <functional> <limits> <map> <memory> <mutex> <optional> <set> <span> <string> <string_view>
    <thread> <unordered_map> <unordered_set> <utility> <vector> <fmt/format.h>)
  # GCC 12 reads the precompiled standard headers back without their system-header status, and its
  # optimiser then reports bounds and string-length warnings inside libstdc++'s inline code for
  # ordinary sources. The test and benchmark sources go without those warnings; the libraries,
  # compiled without the precompiled header, keep them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# kestrelmoor_unity_batches(TARGET): with KESTRELMOOR_UNITY_TESTS on, compiles the target's sources
# in batches of eight (cmake/SourceBatches.cmake), so the project and framework headers they share
# are parsed once a batch. A source with definitions of its own (kestrelmoor_define_where_used) is
# compiled alone.
function(kestrelmoor_unity_batches target)
  if(KESTRELMOOR_UNITY_TESTS)
    kestrelmoor_batch_sources_later(${target} 8)
  endif()
endfunction()

# kestrelmoor_test_code_options(TARGET): the test executable's own sources take
# KESTRELMOOR_TEST_CODE_OPTIONS after the build type's flags. The tests' work happens in the
# libraries they test, which keep the build type's optimisation; the test code itself compiles a
# quarter faster at -O1 than at -O2.
function(kestrelmoor_test_code_options target)
  if(KESTRELMOOR_TEST_CODE_OPTIONS)
    target_compile_options(${target} PRIVATE ${KESTRELMOOR_TEST_CODE_OPTIONS})
  endif()
endfunction()
