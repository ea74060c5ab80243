# Writes OUTPUT, a C++ source defining quillon::findWebAsset() over the files
# given in FILES (separated by ","), each under its own file name.
cmake_minimum_required(VERSION 3.16)
string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  get_filename_component(ext ${file} LAST_EXT)
  if(ext STREQUAL ".html")
    set(mime "text/html; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(mime "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(mime "text/css; charset=utf-8")
  else()
    message(FATAL_ERROR "no MIME type known for ${file}")
  endif()
  file(READ ${file} hex HEX)
  file(SIZE ${file} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char asset${index}[] = {${bytes} 0};\n")
  string(APPEND entries "    {\"${name}\", \"${mime}\", asset${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from tools/view/web by EmbedWebAssets.cmake.
#include \"tools/view/WebAssets.h\"

namespace quillon {
namespace {
${arrays}
const WebAsset assets[] = {
${entries}};
}  // namespace

const WebAsset* findWebAsset(const std::string& name) {
  for (const WebAsset& asset : assets)
    if (name == asset.name) return &asset;
  return nullptr;
}

}  // namespace quillon
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.tmp ${OUTPUT})
