// Scene files: the example scene, and bad input of every kind refused with a message.
#include <gtest/gtest.h>

#include "host/SceneFile.h"
#include "tests/support/TestSupport.h"

using namespace qhost;

// Reads scenes from text with parseScene and from disk with loadSceneFile, then checks either the
// objects that result or the error message. Both functions return false and fill the error string
// on failure, and leave the scene they were given as it was. The example scene is tested first,
// then single fields and defaults, and then bad input of many kinds, from broken JSON to
// unreadable paths. Objects are looked up by name with handleOf, which gives -1 for an unknown
// name, and the handle then leads to the object through find.
TEST(SceneFile, ExampleArmSceneLoads) {
  Scene s;
  std::string error;
  ASSERT_TRUE(loadSceneFile(qtest::sourceDir() + "/examples/arm.json", s, error)) << error;
  for (const char* name : {"Arm", "Arm_joint1", "Arm_joint2", "Arm_joint3", "ArmCamera", "ArmDepth", "Hokuyo",
                           "Hokuyo_sensor", "Accelerometer", "Accelerometer#2", "Gyro", "RedBox", "Wall", "Floor"})
    EXPECT_GE(s.handleOf(name), 0) << name;
  const SceneObject* camera = s.find(s.handleOf("ArmCamera"));
  EXPECT_EQ(kVisionSensor, camera->type);
  EXPECT_EQ(64, camera->vision.width);
  EXPECT_EQ(48, camera->vision.height);
  EXPECT_EQ(ModelKind::RangeScanner, s.find(s.handleOf("Hokuyo"))->model.kind);
  EXPECT_EQ(kJoint, s.find(s.handleOf("Arm_joint2"))->type);
  // The camera at the arm's tip looks along world +x.
  Pose p = s.worldPose(s.handleOf("ArmCamera"));
  Vec3 z = p.rot * Vec3(0, 0, 1);
  EXPECT_NEAR(1.0, z.x, 1e-9);
  EXPECT_NEAR(0.92, p.pos.z, 1e-9);
}

TEST(SceneFile, FieldsAndDefaults) {
  Scene s;
  std::string error;
  // One text sets many keys and leaves others out, so both the reading of values and the defaults
  // are checked here.
  ASSERT_TRUE(parseScene(R"({"background": [0, 0.5, 1], "objects": [
      {"name": "j", "type": "joint", "joint": "prismatic", "mode": "velocity", "jointPosition": 0.1,
       "targetVelocity": 0.2, "maxForce": 3, "limits": [0, 1], "position": [1, 2, 3], "orientation": [0, 0, 1],
       "children": [{"name": "c", "type": "shape", "shape": "cylinder", "radius": 0.2, "height": 0.4}]},
      {"name": "v", "type": "visionSensor"},
      {"name": "g#4", "type": "forceSensor", "model": "gyro"}]})",
                         s, error))
      << error;
  const SceneObject* j = s.find(s.handleOf("j"));
  EXPECT_EQ(JointKind::Prismatic, j->joint.kind);
  EXPECT_EQ(JointMode::Velocity, j->joint.mode);
  EXPECT_DOUBLE_EQ(0.1, j->joint.position);
  // No target position is given, so it takes the starting jointPosition.
  EXPECT_DOUBLE_EQ(0.1, j->joint.targetPosition);
  EXPECT_DOUBLE_EQ(3, j->joint.maxForce);
  // There is no separate key for this; giving "limits" is enough to make the joint limited.
  EXPECT_TRUE(j->joint.limited);
  EXPECT_DOUBLE_EQ(3, j->local.pos.z);
  // Nested children are stored as handles in their parent, not as objects.
  EXPECT_EQ(std::vector<int>{s.handleOf("c")}, j->children);
  EXPECT_DOUBLE_EQ(0.5, s.background.y);
  // The sensor gives no resolution, so this is the default width.
  EXPECT_EQ(64, s.find(s.handleOf("v"))->vision.width);
  EXPECT_EQ(kForceSensor, s.find(s.handleOf("g#4"))->type);
  // Type and model are independent keys: this object is a force sensor by type and a gyro by
  // model. The "#4" is an ordinary part of its name.
  EXPECT_EQ(ModelKind::Gyro, s.find(s.handleOf("g#4"))->model.kind);
}

TEST(SceneFile, BadInputIsRefusedWithAMessage) {
  struct Case {
    const char* text;
    // A fragment that the message must contain, mostly the key or value at fault, so the rest of
    // the wording can change without breaking the test.
    const char* mentions;
  } cases[] = {
      {"", "invalid JSON"},
      {"{\"objects\": [", "invalid JSON"},
      {"[]", "top level"},
      {"{}", "missing 'objects'"},
      {"{\"objects\": {}}", "'objects' must be an array"},
      {"{\"objects\": [{\"type\": \"dummy\"}]}", "missing 'name'"},
      {"{\"objects\": [{\"name\": \"a\"}]}", "missing 'type'"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"robot\"}]}", "unknown type"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"shape\"}]}", "missing 'shape'"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"shape\", \"shape\": \"box\"}]}", "'size'"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"shape\", \"shape\": \"box\", \"size\": [1, 2]}]}", "'size'"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"shape\", \"shape\": \"box\", \"size\": [1, 1, -1]}]}", "positive"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"shape\", \"shape\": \"sphere\", \"color\": [2, 0, 0]}]}", "color"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"dummy\", \"position\": [0, \"x\", 0]}]}", "'position'"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"dummy\", \"colour\": 1}]}", "unknown key 'colour'"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"dummy\"}, {\"name\": \"a\", \"type\": \"dummy\"}]}", "used twice"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"dummy\", \"children\": [{\"name\": \"a\", \"type\": \"dummy\"}]}]}",
       "used twice"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"dummy\", \"children\": 3}]}", "'children'"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"joint\", \"joint\": \"ball\"}]}", "unknown joint"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"joint\", \"limits\": [1, 0]}]}", "limits"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"joint\", \"limits\": [0.5, 1]}]}", "outside"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"visionSensor\", \"resolution\": [0, 10]}]}", "resolution"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"visionSensor\", \"near\": 2, \"far\": 1}]}", "'far'"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"dummy\", \"model\": \"camera\"}]}", "unknown model"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"dummy\", \"scanPoints\": 3}]}", "rangeScanner"},
      {"{\"objects\": [{\"name\": \"a\", \"type\": \"dummy\", \"model\": \"rangeScanner\", \"scanPoints\": 0}]}",
       "scanPoints"},
  };
  for (const Case& c : cases) {
    // A new scene for each case, so "used twice" can come only from the text itself. Names must be
    // unique in the whole tree: a child with its parent's name is refused just like a sibling.
    Scene s;
    std::string error;
    EXPECT_FALSE(parseScene(c.text, s, error)) << c.text;
    EXPECT_NE(std::string::npos, error.find(c.mentions)) << c.text << " -> " << error;
  }
}

TEST(SceneFile, DeepTreesAreRefused) {
  // Puts each object into the children of the one before, so depth is also the number of objects.
  // The second loop closes one array and one object per level, and the last line closes the outer
  // pair.
  auto nested = [](int depth) {
    std::string text = "{\"objects\": [";
    for (int i = 0; i < depth; ++i) text += "{\"name\": \"o" + std::to_string(i) + "\", \"type\": \"dummy\", \"children\": [";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}";
  };
  Scene s;
  std::string error;
  EXPECT_TRUE(parseScene(nested(200), s, error)) << error;
  // Handles count up from 0 with a parent before its child, so the 200th object, o199, has handle
  // 199.
  EXPECT_EQ(199, s.find(s.handleOf("o199"))->handle);
  // Far deeper than any real scene: it must be refused with a message, where reading it by plain
  // recursion could exhaust the stack.
  EXPECT_FALSE(parseScene(nested(100000), s, error));
  // The error is cut to 200 characters so that a failure does not fill the report with a huge
  // text.
  EXPECT_NE(std::string::npos, error.find("deeper than")) << error.substr(0, 200);
}

TEST(SceneFile, FailedLoadLeavesTheSceneAlone) {
  Scene s;
  std::string error;
  ASSERT_TRUE(parseScene("{\"objects\": [{\"name\": \"keep\", \"type\": \"dummy\"}]}", s, error));
  // The text is valid JSON and fails only at the unknown type, after reading has begun. The old
  // object must still be there, and nothing of the new scene may have been added.
  EXPECT_FALSE(parseScene("{\"objects\": [{\"name\": \"other\", \"type\": \"bad\"}]}", s, error));
  EXPECT_EQ(0, s.handleOf("keep"));
  EXPECT_EQ(-1, s.handleOf("other"));
  EXPECT_FALSE(loadSceneFile("/nonexistent/scene.json", s, error));
  EXPECT_NE(std::string::npos, error.find("cannot read")) << error;
  qtest::TempDir dir;
  EXPECT_FALSE(loadSceneFile(dir.path(), s, error));  // a folder is no scene
  EXPECT_EQ(0, s.handleOf("keep"));
}

// Each failure of a file says why, as a user reads it from the plug-in.
TEST(SceneFile, AFailedLoadSaysWhy) {
  qtest::TempDir dir;
  // The colon after "name" is missing on the third line. The parser notices this once it has read
  // the string "x", whose closing quote is at column 15, hence the position expected below.
  const std::string broken =
      qtest::writeFile(dir.file("broken.json"), "{\n  \"objects\": [\n    {\"name\" \"x\"}\n");
  // Valid JSON with a number where a string belongs, so the message gives the object's index and
  // name instead of a line and column.
  const std::string wrongType =
      qtest::writeFile(dir.file("type.json"), "{\"objects\": [{\"name\": \"a\", \"type\": 3}]}");
  // The start of the error; a syntax error's explanation is the JSON library's.
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {dir.file("missing.json"), "cannot read '" + dir.file("missing.json") + "': no such file"},
      {dir.path(), "cannot read '" + dir.path() + "': not a file"},
      {broken, broken + ": invalid JSON: parse error at line 3, column 15: "},
      {wrongType, wrongType + ": objects[0] (a): 'type' must be a string"},
  };
  for (const auto& c : cases) {
    Scene s;
    std::string error;
    EXPECT_FALSE(loadSceneFile(c.path, s, error));
    // rfind with position 0 can match only at the very start, so this tests that the message
    // begins with the expected text.
    EXPECT_EQ(0u, error.rfind(c.error, 0)) << error;
  }
}
