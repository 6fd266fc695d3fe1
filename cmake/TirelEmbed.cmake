# cmake -DOUTPUT=file.cpp -DROOT=folder -DFILES="a;b" -P TirelEmbed.cmake
# Writes the table of SdkResources: each file under ROOT as its path relative to ROOT and its
# bytes, so that the SDK's own resources travel inside its library.
set(body "")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
    bytes "${bytes}")
  file(RELATIVE_PATH name "${ROOT}" "${file}")
  string(APPEND body "const unsigned char kFile${index}[] = {\n    ${bytes}\n};\n")
  string(APPEND table "    {\"${name}\", kFile${index}, sizeof kFile${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by cmake/TirelEmbed.cmake from sdk/resources; not to be edited.
#include \"sdk/cashier_ui/SdkResources.h\"

namespace tirel {

namespace {

${body}
}  // namespace

const SdkResources::File SdkResources::kFiles[] = {
${table}};
const size_t SdkResources::kFileCount = ${index};

}  // namespace tirel
")
# Unchanged output keeps its time stamp, so that nothing is compiled again for nothing.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
