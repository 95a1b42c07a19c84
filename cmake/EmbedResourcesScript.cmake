# Build-time half of kestrelmoor_embed_resources: writes the C++ table of the files named in
# EMBED_CONFIG. Each array ends with an extra zero byte (not counted), so no array is empty and
# text resources are also terminated.
include(${EMBED_CONFIG})

set(arrays "")
set(rows "")
set(index 0)
foreach(file IN LISTS EMBED_FILES)
  list(GET EMBED_NAMES ${index} name)
  file(SIZE "${file}" size)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "alignas(16) constexpr unsigned char Bytes${index}[] = {\n    ${bytes}0x00};\n")
  string(APPEND rows "    {\"${name}\", std::span<const std::uint8_t>(Bytes${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  set(entries "const std::span<const Kestrelmoor::Core::EmbeddedResource> Entries;\n")
else()
  set(entries "constexpr Kestrelmoor::Core::EmbeddedResource Entries[] = {\n${rows}};\n")
endif()

set(text "// Generated at build time from the embedded files; do not edit.
#include <cstdint>
#include <span>

#include \"core/ResourceTable.hpp\"

namespace ${EMBED_NAMESPACE} {

namespace {

${arrays}
${entries}
} // namespace

const Kestrelmoor::Core::ResourceTable& ${EMBED_FUNCTION}()
{
    static const Kestrelmoor::Core::ResourceTable table(Entries);
    return table;
}

} // namespace ${EMBED_NAMESPACE}
")
file(WRITE "${EMBED_OUTPUT}" "${text}")
