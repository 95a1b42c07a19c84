# Helpers for the test, benchmark and tool executables.

# kestrelmoor_fixtures_dir(SOURCES...): defines KESTRELMOOR_FIXTURES_DIR (the absolute path of
# tests/fixtures) only for the sources (relative to the current folder) that use it. On every other
# source the command line then names no path of this checkout, so a second clone reuses the compiler
# cache's objects.
function(kestrelmoor_fixtures_dir)
  foreach(src IN LISTS ARGN)
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(STRINGS "${path}" uses REGEX "KESTRELMOOR_FIXTURES_DIR" LIMIT_COUNT 1)
    if(uses)
      set_property(SOURCE "${src}" APPEND PROPERTY COMPILE_DEFINITIONS
        KESTRELMOOR_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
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
