#pragma once
// Readers of the files snapshots leave, written apart from the writers: a
// PLY reader that follows what the header declares, a CSV splitter, and the
// files of a folder.
#include <map>
#include <string>
#include <vector>

namespace ttest {

struct Ply {
  bool ok = false;
  std::string error;
  std::string format;                      // e.g. "binary_little_endian 1.0"
  std::vector<std::string> comments;
  std::vector<std::string> properties;     // "float x", ... of the vertex element
  std::vector<std::map<std::string, double>> vertices;  // by property name
};

// Reads a PLY file's bytes: the header's elements and properties, then a
// binary body in the declared byte order; a body longer or shorter than
// declared is an error.
Ply readPly(const std::string& bytes);

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);

// The names of the plain files in the folder, sorted.
std::vector<std::string> filesIn(const std::string& folder);

// The lines of a CSV text split at commas (no quoting: the tools write none).
std::vector<std::vector<std::string>> csvRows(const std::string& text);

}  // namespace ttest
