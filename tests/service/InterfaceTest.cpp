// What the generated code of the service interface gives a client.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <idl/Simulator.hh>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

// A repository id is built from the module, type name and version, so renaming any of them changes
// the id that clients compiled earlier compare against.
TEST(SimulatorInterface, RepositoryIds) {
  EXPECT_STREQ(qlv::_tc_RETURN_VALUE->id(), "IDL:qlv/RETURN_VALUE:1.0");
  EXPECT_STREQ(qlv::_tc_OBJECT_HANDLE->id(), "IDL:qlv/OBJECT_HANDLE:1.0");
  EXPECT_STREQ(qlv::_tc_StringSeq->id(), "IDL:qlv/StringSeq:1.0");
  EXPECT_STREQ(qlv::_tc_Simulator->id(), "IDL:qlv/Simulator:1.0");
}

// An enum travels as its position, so a value inserted in the middle shifts the later ones: with
// one added before RETVAL_NOT_IMPLEMENTED, its 3 would become 4, which an older client reads as
// RETVAL_UNKNOWN_ERROR.
TEST(SimulatorInterface, ResultValuesInDeclarationOrder) {
  const char* names[] = {"RETVAL_OK", "RETVAL_INVALID_PRECONDITION", "RETVAL_OBJECT_NOT_FOUND",
                         "RETVAL_NOT_IMPLEMENTED", "RETVAL_UNKNOWN_ERROR"};
  // Stops the test on a mismatch, since member_name throws for an index past the last member.
  ASSERT_EQ(qlv::_tc_RETURN_VALUE->member_count(), 5u);
  for (CORBA::ULong i = 0; i < 5; ++i) EXPECT_STREQ(qlv::_tc_RETURN_VALUE->member_name(i), names[i]);
  EXPECT_EQ(qlv::_tc_OBJECT_HANDLE->content_type()->kind(), CORBA::tk_long);
}

// A reply is unmarshalled with the same code as this stream.
TEST(SimulatorInterface, AResultAboveTheLastValueFailsToUnmarshal) {
  cdrMemoryStream stream;
  // Both numbers are written first and read back in the same order: 4 is the last of the five
  // values, 5 the first one beyond them.
  CORBA::ULong(4) >>= stream;
  CORBA::ULong(5) >>= stream;
  qlv::RETURN_VALUE value = qlv::RETVAL_OK;
  value <<= stream;
  EXPECT_EQ(value, qlv::RETVAL_UNKNOWN_ERROR);
  EXPECT_THROW(value <<= stream, CORBA::MARSHAL);
}

// The interface as clients on other machines compile it: its operations, in
// declaration order, with their parameters.
TEST(SimulatorInterface, OperationsInDeclarationOrder) {
  const std::vector<std::string> expected = {
      "loadProject(in string projectPath)",
      "start()",
      "pause()",
      "resume()",
      "stop()",
      "spawnRobotRTC(in string objectName, in string argument)",
      "spawnRangeRTC(in string objectName, in string argument)",
      "spawnCameraRTC(in string objectName, in string argument)",
      "spawnAccelerometerRTC(in string objectName, in string argument)",
      "spawnGyroRTC(in string objectName, in string argument)",
      "spawnDepthRTC(in string objectName, in string argument)",
      "killRobotRTC(in string name)",
      "killAllRobotRTC()",
      "getObjectPose(in string objectName, out RTC::Pose3D pose)",
      "setObjectPose(in string objectName, in RTC::Pose3D pose)",
      "synchronizeRTC(in string fullPath)",
      "getSynchronizingRTCs(out StringSeq fullPaths)",
      "getSimulationTimeStep(out float timeStep)",
      "getSimulationTime(out float simTime)",
      // Added after the others, so that clients built before it keep working.
      "unsynchronizeRTC(in string fullPath)",
  };
  std::ifstream idl(qtest::sourceDir() + "/idl/Simulator.idl");
  // Without this stop, an unreadable file would show up as an empty list of operations.
  ASSERT_TRUE(idl.good());
  // Group 1 leaves out the return type and the semicolon, so "RETURN_VALUE start();" gives
  // "start()". The declaration must stand on one line, and its spacing inside the parentheses must
  // equal the expected text.
  const std::regex operation(R"(^\s*RETURN_VALUE\s+(\w+\s*\([^)]*\))\s*;)");
  std::vector<std::string> found;
  std::smatch match;
  // The match points into line, so its text is copied out before the next getline overwrites it.
  for (std::string line; std::getline(idl, line);)
    if (std::regex_search(line, match, operation)) found.push_back(match[1]);
  EXPECT_EQ(found, expected);
}

}  // namespace
