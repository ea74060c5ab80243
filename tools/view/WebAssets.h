#pragma once
// The page's files, built into the program so that it serves them without
// any file or network beside it.
#include <cstddef>
#include <string>

namespace quillon {

struct WebAsset {
  const char* name;  // e.g. "index.html"
  const char* mime;
  const unsigned char* data;
  std::size_t size;
};

// The file of that name; null when there is none.
const WebAsset* findWebAsset(const std::string& name);

}  // namespace quillon
