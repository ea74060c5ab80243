/*
 * Turns the bytes of saved snapshot files back into values a test can compare. readPly cuts the
 * bytes at the end of the header, learns the vertex layout from the header lines, and only then
 * steps through the body, with typeSize giving the width of each value and binaryValue decoding
 * it. The other functions load a whole file, list a folder and split CSV text. Failing input shows
 * in the result: an error text with ok left false, an empty string or an empty list. No state is
 * kept between calls.
 */
#include "tests/tools/SnapshotFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ttest {
namespace {

struct Property {
  std::string type;
  std::string name;
};

// Zero means an unknown type. readPly refuses such a property in the header, so binaryValue only
// meets sizes of 1 to 8, which fit its buffer. A list property is refused the same way, since its
// type word is "list".
int typeSize(const std::string& type) {
  if (type == "char" || type == "uchar" || type == "int8" || type == "uint8") return 1;
  if (type == "short" || type == "ushort" || type == "int16" || type == "uint16") return 2;
  if (type == "int" || type == "uint" || type == "float" || type == "int32" || type == "uint32" ||
      type == "float32")
    return 4;
  if (type == "double" || type == "float64") return 8;
  return 0;
}

double binaryValue(const std::string& type, const unsigned char* at, bool little) {
  const int size = typeSize(type);
  // In this machine's (little-endian) order.
  unsigned char b[8];
  // For a big-endian file the bytes are taken from the last to the first, so the code below
  // handles one order only.
  for (int i = 0; i < size; ++i) b[i] = at[little ? i : size - 1 - i];
  if (type == "char" || type == "int8") return static_cast<std::int8_t>(b[0]);
  if (type == "uchar" || type == "uint8") return b[0];
  if (type == "float" || type == "float32") {
    float f;
    // Copying the bytes avoids reading a float through a pointer of another type.
    std::memcpy(&f, b, sizeof f);
    return f;
  }
  if (type == "double" || type == "float64") {
    double d;
    std::memcpy(&d, b, sizeof d);
    return d;
  }
  std::uint64_t bits = 0;
  for (int i = size - 1; i >= 0; --i) bits = bits << 8 | b[i];
  const bool isSigned = type == "short" || type == "int16" || type == "int" || type == "int32";
  if (!isSigned) return static_cast<double>(bits);
  // Widens a signed value by flipping its sign bit and subtracting it. For the int16 bytes FF FE
  // of a big-endian file, bits is 0xFFFE; flipped it is 0x7FFE, and less 0x8000 that gives -2.
  const std::uint64_t sign = std::uint64_t(1) << (8 * size - 1);
  return static_cast<double>(static_cast<std::int64_t>((bits ^ sign) - sign));
}

}  // namespace

// ok turns true only after the last vertex, so every early return leaves it false; fields read
// before the failure stay filled.
Ply readPly(const std::string& bytes) {
  Ply ply;
  const std::string end = "end_header\n";
  const std::string::size_type headerEnd = bytes.find(end);
  if (bytes.compare(0, 4, "ply\n") != 0 || headerEnd == std::string::npos) {
    ply.error = "no PLY header";
    return ply;
  }
  std::istringstream header(bytes.substr(4, headerEnd - 4));
  std::string line;
  // Stays -1 until a vertex element is met, which tells a missing element from one that declares 0
  // vertices.
  long count = -1;
  std::vector<Property> properties;
  bool inVertex = false;
  while (std::getline(header, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "format") {
      std::getline(words >> std::ws, ply.format);
    } else if (word == "comment") {
      std::string text;
      std::getline(words >> std::ws, text);
      ply.comments.push_back(text);
    } else if (word == "element") {
      std::string name;
      long n = 0;
      words >> name >> n;
      // Property lines belong to the element line before them, so this flag is set anew at each
      // element.
      inVertex = name == "vertex";
      if (inVertex) {
        // Another element with no entries adds nothing to the body, so it is let through and its
        // properties are skipped.
        count = n;
      } else if (n != 0) {
        ply.error = "an element other than vertex with entries: " + line;
        return ply;
      }
    } else if (word == "property" && inVertex) {
      Property p;
      words >> p.type >> p.name;
      if (typeSize(p.type) == 0) {
        ply.error = "a property this reader does not know: " + line;
        return ply;
      }
      properties.push_back(p);
      ply.properties.push_back(p.type + " " + p.name);
    } else if (word != "property" && word != "obj_info") {
      ply.error = "a header line this reader does not know: " + line;
      return ply;
    }
  }
  if (count < 0) {
    ply.error = "no vertex element";
    return ply;
  }
  const std::string body = bytes.substr(headerEnd + end.size());
  const bool little = ply.format == "binary_little_endian 1.0";
  if (!little && ply.format != "binary_big_endian 1.0") {
    ply.error = "unknown format " + ply.format;
    return ply;
  }
  std::size_t stride = 0;
  for (const Property& p : properties) stride += static_cast<std::size_t>(typeSize(p.type));
  // The exact match keeps the loop below inside the body. Three float coordinates and three uchar
  // colours make a stride of 15, so 3 vertices need 45 bytes.
  if (body.size() != stride * static_cast<std::size_t>(count)) {
    ply.error = "a body of " + std::to_string(body.size()) + " bytes where " + std::to_string(count) +
                " vertices of " + std::to_string(stride) + " bytes are declared";
    return ply;
  }
  const unsigned char* at = reinterpret_cast<const unsigned char*>(body.data());
  for (long v = 0; v < count; ++v) {
    std::map<std::string, double> vertex;
    for (const Property& p : properties) {
      vertex[p.name] = binaryValue(p.type, at, little);
      at += typeSize(p.type);
    }
    ply.vertices.push_back(vertex);
  }
  ply.ok = true;
  return ply;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    struct stat info;
    const std::string name = entry->d_name;
    // The entry name is relative to the folder, so stat needs the joined path. It follows links,
    // so a link to a plain file counts too, while "." and ".." drop out as folders.
    if (stat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::string::size_type from = 0;
    for (;;) {
      const std::string::size_type comma = line.find(',', from);
      // At the last cell comma is npos, and substr stops at the end of the line. "a,,b" gives "a",
      // "" and "b"; an empty line gives one empty cell.
      cells.push_back(line.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace ttest
