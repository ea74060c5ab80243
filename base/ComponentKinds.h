#pragma once
// The component types that the plug-in creates for scene objects, one row
// each: the type and its registration, its menu item, the service task that
// spawns it, what its spawn checks and opens, and the client's word for it.
//
// The rows are pure data, so that programs outside the plug-in (the client)
// read them as well. The functions a row names are bound where they live:
// each type's <Type>Init in components/, its spawn function in runtime/.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// QUILLON_COMPONENT_KIND(type, init, spawn, task, taskNumber, menu, taskLine, clientWord, recipe)
//   type        the type name, as a token
//   init        its exported registration function, <Type>Init
//   spawn       its spawn function
//   task        the TaskKind the service posts to spawn it, and its number
//   menu        (label, line printed when chosen, dialog title, dialog text)
//   taskLine    printed when the executor takes the task
//   clientWord  the client's word for it; nullptr where the service has no
//               operation that spawns it
//   recipe      (first line, line when the object is unknown, SpawnCheck,
//                SpawnTube, the fixed part of the tube's name)
// In the order of the factories' registration and of the menu.
#define QUILLON_COMPONENT_KINDS(QUILLON_COMPONENT_KIND)                                                        \
  QUILLON_COMPONENT_KIND(RobotRTC, RobotRTCInit, spawnRobot, SPAWNROBOT, 2,                                   \
                         ("Add Robot RTC", "Robot Menu Selected", "Input Robot Item", "Input Robot Model Name"), \
                         " - Task::SpawnRobot", "robot",                                                        \
                         (" -- Spawning RTC (objectName = ", " --- failed to get object handle.",               \
                          SpawnCheck::joints, SpawnTube::none, ""))                                             \
  QUILLON_COMPONENT_KIND(RangeRTC, RangeRTCInit, spawnRange, SPAWNRANGE, 3,                                   \
                         ("Add Range RTC", "Range Menu Selected", "Input Item", "Input Range Model Name"),       \
                         " - Task::Spawnrange", "range",                                                        \
                         (" -- Spawning RTC (objectName = ", " --- Failed to get object handle.",               \
                          SpawnCheck::oneProximitySensor, SpawnTube::objectNameAndText, "_HOKUYO"))             \
  QUILLON_COMPONENT_KIND(CameraRTC, CameraRTCInit, spawnCamera, SPAWNCAMERA, 4,                               \
                         ("Add Camera RTC", "Camera Menu Selected", "Input Item",                               \
                          "Input Vision Sensor Model Name"),                                                    \
                         " - Task::SpawnCamera", "camera",                                                      \
                         (" -- Spawning Camera RTC (objectName = ", " --- failed to get object handle.",        \
                          SpawnCheck::visionSensor, SpawnTube::none, ""))                                       \
  QUILLON_COMPONENT_KIND(AccelerometerRTC, AccelerometerRTCInit, spawnAccelerometer, SPAWNACCEL, 15,          \
                         ("Add Acceleration RTC", "Acceleration Menu Selected", "Input Item",                   \
                          "Input Accel Sensor Model Name"),                                                     \
                         " - Task::Spawnaccel", "accel",                                                        \
                         (" -- Spawning AccelerometerRTC (objectName = ", " --- Failed to get object handle.",  \
                          SpawnCheck::none, SpawnTube::textAndNameSuffix, "accelerometerData"))                 \
  QUILLON_COMPONENT_KIND(GyroRTC, GyroRTCInit, spawnGyro, SPAWNGYRO, 16,                                      \
                         ("Add Gyro RTC", "Gyro Menu Selected", "Input Item", "Input Gyro Model Name"),         \
                         " - Task::Spawngyro", "gyro",                                                          \
                         (" -- Spawning GyroRTC (objectName = ", " --- Failed to get object handle.",           \
                          SpawnCheck::none, SpawnTube::textAndNameSuffix, "gyroData"))                          \
  QUILLON_COMPONENT_KIND(DepthRTC, DepthRTCInit, spawnDepth, SPAWNDEPTH, 17,                                  \
                         ("Add Depth RTC", "Depth Menu Selected", "Input Item", "Input Depth Model Name"),       \
                         " - Task::Spawndepth", "depth",                                                        \
                         (" -- Spawning Depth RTC (objectName = ", " --- failed to get object handle.",         \
                          SpawnCheck::visionSensor, SpawnTube::none, ""))                                       \
  QUILLON_COMPONENT_KIND(ObjectRTC, ObjectRTCInit, spawnObject, SPAWNOBJECT, 18,                              \
                         ("Add Object RTC", "Object Menu Selected", "Input Item", "Input Object Model Name"),    \
                         " - Task::SpawnObject", nullptr,                                                       \
                         (" -- Spawning Object RTC (objectName = ", " --- failed to get object handle.",        \
                          SpawnCheck::none, SpawnTube::none, ""))

namespace quillon {

// What a spawn checks on the object before it creates the component.
enum class SpawnCheck {
  none,
  visionSensor,        // the object is a vision sensor
  oneProximitySensor,  // exactly one proximity sensor below the object
  joints,              // the joints below the object, handed to the component
};

// The communication tube a spawn opens for the component, and how it is named.
enum class SpawnTube {
  none,
  objectNameAndText,  // the object's name, then the fixed text
  textAndNameSuffix,  // the fixed text, then the host's suffix of the object's name
};

// An item of the module menu: chosen, it asks for an object's name.
struct MenuItem {
  const char* label;         // item label under the "Pelluna" heading
  const char* selectedLine;  // printed when the item is chosen
  const char* dialogTitle;   // title of the model-name dialog
  const char* dialogText;    // text of the model-name dialog
};

struct SpawnRecipe {
  const char* firstLine;   // printed first, followed by the object's name and ")"
  const char* handleLine;  // printed when the host does not know the object
  SpawnCheck check;
  SpawnTube tube;
  const char* tubeText;    // the fixed part of the tube's name
};

struct ComponentKind {
  const char* typeName;     // also the profile's type_name and the spawn string's first word
  std::int32_t taskKind;    // the service task that spawns it
  MenuItem menu;
  const char* taskLine;     // printed when the executor takes the task
  const char* clientWord;   // nullptr: the service offers no operation for it
  SpawnRecipe spawn;
};

#define QUILLON_COUNT_COMPONENT_KIND(...) +1
constexpr std::size_t componentKindCount = 0 QUILLON_COMPONENT_KINDS(QUILLON_COUNT_COMPONENT_KIND);
#undef QUILLON_COUNT_COMPONENT_KIND

// The rows, in table order.
const std::array<ComponentKind, componentKindCount>& componentKinds();

// The row of a type name, a task kind or a client word; nullptr when no row has it.
const ComponentKind* componentKindNamed(const std::string& typeName);
const ComponentKind* componentKindOfTask(std::int32_t taskKind);
const ComponentKind* componentKindOfClientWord(const std::string& word);

}  // namespace quillon
