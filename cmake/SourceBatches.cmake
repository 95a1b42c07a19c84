# Compiling a target's sources in batches: one generated source includes several of them, so the
# headers they share are parsed once a batch instead of once a source.
#
# CMake's own unity build does the same, but its batch files include their members by absolute
# path: the text the compiler cache hashes then names the checkout, and a second clone of the same
# commit (a CI runner, a second worktree) misses the cache for every batch. These batches include
# their members by paths relative to the batch file, so with the cache's base directory set
# (scripts/build-env.sh) every clone whose build tree sits in the same place within the checkout
# compiles the same text.

# kestrelmoor_batch_sources(TARGET SIZE): replaces the target's C++ sources by batches of SIZE
# sources each, in the target's source order. As in CMake's unity build, a source with compile
# flags, definitions or include directories of its own, or marked SKIP_UNITY_BUILD_INCLUSION, is
# compiled alone. A source generated at build time stays among the target's sources (so it is
# generated before the batches compile) but is compiled only within its batch. Call it once every
# source and source property of the target is set: kestrelmoor_batch_sources_later defers it.
function(kestrelmoor_batch_sources target size)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(batch_dir "${binary_dir}/batches/${target}")
  set(kept "")
  set(members "")
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<" OR NOT src MATCHES "\\.(cpp|cxx|cc)$")
      list(APPEND kept "${src}")
      continue()
    endif()
    # Properties are looked up by full path: a relative one would be read from the calling
    # directory, not the target's.
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${source_dir}")
    if(NOT EXISTS "${path}")
      get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${binary_dir}")
    endif()
    set(alone FALSE)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION
                     HEADER_FILE_ONLY)
      get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    if(alone)
      list(APPEND kept "${src}")
      continue()
    endif()
    get_source_file_property(generated "${path}" TARGET_DIRECTORY ${target} GENERATED)
    if(generated)
      set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      list(APPEND kept "${src}")
    endif()
    list(APPEND members "${path}")
  endforeach()

  set(batches "")
  list(LENGTH members total)
  set(start 0)
  while(start LESS total)
    list(SUBLIST members ${start} ${size} batch_members)
    set(text "")
    foreach(path IN LISTS batch_members)
      file(RELATIVE_PATH relative "${batch_dir}" "${path}")
      string(APPEND text "#include \"${relative}\"\n")
    endforeach()
    list(LENGTH batches index)
    set(batch "${batch_dir}/batch_${index}.cpp")
    # Written only when the text changes, so a re-configure rebuilds nothing.
    file(CONFIGURE OUTPUT "${batch}" CONTENT "/* Sources of ${target} compiled as one. */\n\n${text}" @ONLY)
    list(APPEND batches "${batch}")
    math(EXPR start "${start} + ${size}")
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()

# kestrelmoor_batch_sources_later(TARGET SIZE): batches the target's sources at the end of the
# current directory, after the rest of its CMakeLists.txt has set their properties.
function(kestrelmoor_batch_sources_later target size)
  # A deferred call reads its arguments' variables when it runs: the values go in as text.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kestrelmoor_batch_sources [[${target}]] ${size})")
endfunction()

# kestrelmoor_batch_directory_targets(DIR SIZE): batches the sources of every target with sources
# defined in DIR and the directories below it.
function(kestrelmoor_batch_directory_targets dir size)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      kestrelmoor_batch_sources(${target} ${size})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    kestrelmoor_batch_directory_targets("${subdir}" ${size})
  endforeach()
endfunction()
