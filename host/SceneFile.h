#pragma once
// Scene files: JSON text describing the object tree (format in host/README.md).
#include <string>

#include "host/Scene.h"

namespace qhost {

// Builds a scene from JSON text; false with a message naming the faulty place.
bool parseScene(const std::string& text, Scene& scene, std::string& error);
// Reads and parses a file.
bool loadSceneFile(const std::string& path, Scene& scene, std::string& error);

}  // namespace qhost
