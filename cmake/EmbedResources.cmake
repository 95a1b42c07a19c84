# kestrelmoor_embed_resources(TARGET target FUNCTION Namespace::Function RESOURCES name file [name file ...])
#
# Turns the files into byte arrays of a generated C++ source added to the target, at build time
# (a changed file regenerates it). The source defines
#     const Kestrelmoor::Core::ResourceTable& Namespace::Function();
# holding every file under its resource name, in the order given; the caller declares that
# function in a header of its own. Names are unique; paths are relative to the calling directory.
set(KESTRELMOOR_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResourcesScript.cmake)

function(kestrelmoor_embed_resources)
  cmake_parse_arguments(ARG "" "TARGET;FUNCTION" "RESOURCES" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_FUNCTION)
    message(FATAL_ERROR "kestrelmoor_embed_resources: TARGET and FUNCTION are required")
  endif()
  list(LENGTH ARG_RESOURCES count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "kestrelmoor_embed_resources: RESOURCES takes name and file pairs")
  endif()
  string(REGEX MATCH "^(.*)::([A-Za-z_][A-Za-z0-9_]*)$" matched "${ARG_FUNCTION}")
  if(NOT matched)
    message(FATAL_ERROR "kestrelmoor_embed_resources: FUNCTION must be Namespace::Name")
  endif()
  set(namespace "${CMAKE_MATCH_1}")
  set(function "${CMAKE_MATCH_2}")

  set(names "")
  set(files "")
  set(index 0)
  while(index LESS count)
    list(GET ARG_RESOURCES ${index} name)
    math(EXPR next "${index} + 1")
    list(GET ARG_RESOURCES ${next} file)
    if(name IN_LIST names)
      message(FATAL_ERROR "kestrelmoor_embed_resources: resource '${name}' is named twice")
    endif()
    if(name MATCHES "[\"\\\\]")
      message(FATAL_ERROR "kestrelmoor_embed_resources: resource name '${name}' holds a quote or backslash")
    endif()
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND names "${name}")
    list(APPEND files "${file}")
    math(EXPR index "${index} + 2")
  endwhile()

  string(MAKE_C_IDENTIFIER "${ARG_TARGET}_${function}" stem)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(config ${dir}/${stem}.cmake)
  set(output ${dir}/${stem}.cpp)
  # The lists go through a file, so names may hold any character a list element can.
  file(CONFIGURE OUTPUT ${config} CONTENT
"set(EMBED_NAMESPACE [==[${namespace}]==])
set(EMBED_FUNCTION [==[${function}]==])
set(EMBED_NAMES [==[${names}]==])
set(EMBED_FILES [==[${files}]==])
set(EMBED_OUTPUT [==[${output}]==])
")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DEMBED_CONFIG=${config} -P ${KESTRELMOOR_EMBED_SCRIPT}
    DEPENDS ${files} ${config} ${KESTRELMOOR_EMBED_SCRIPT}
    COMMENT "Embedding ${count} resource files into ${ARG_TARGET}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${output})
endfunction()
