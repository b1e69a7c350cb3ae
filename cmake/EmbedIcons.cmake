# Writes OUTPUT, a C++ source that holds the bytes of each PNG file in INPUTS (a list), named by
# the file's base name, for platform::LoadIconResource. Run with cmake -P at build time.
string(REPEAT "0x..," 16 sixteen_bytes) # one line of the array
set(arrays "")
set(entries "")
foreach(input IN LISTS INPUTS)
  get_filename_component(name "${input}" NAME_WE)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(${sixteen_bytes})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char ${name}_png[] = {\n    ${bytes}\n};\n")
  string(APPEND entries "    {\"${name}\", ${name}_png, sizeof ${name}_png},\n")
endforeach()
list(LENGTH INPUTS count)
file(WRITE "${OUTPUT}.tmp" "// Made by cmake/EmbedIcons.cmake from the pictures in res/; do not edit.
#include \"platform/common/EmbeddedIcons.h\"

namespace platform {
namespace {
${arrays}} // namespace

const EmbeddedIcon kEmbeddedIcons[] = {
${entries}};
const size_t kEmbeddedIconCount = ${count};

} // namespace platform
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
