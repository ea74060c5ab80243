#pragma once
// The simulator service. Operations run on ORB threads: whatever needs the
// host becomes a task for the host thread; the time queries are answered from
// the values the host thread caches.
// <rtm/RTC.h> first: with omniORB 4.2 it makes RefCountServantBase mean
// ServantBase, and every unit must see the same bases of this class.
#include <rtm/RTC.h>

#include <idl/Simulator.hh>

#include "service/TaskQueue.h"

class SimulatorSVC_impl : public virtual POA_qlv::Simulator,
                          public virtual PortableServer::RefCountServantBase {
 public:
  SimulatorSVC_impl() = default;
  ~SimulatorSVC_impl() override = default;

  qlv::RETURN_VALUE loadProject(const char* projectPath) override;
  qlv::RETURN_VALUE start() override;
  qlv::RETURN_VALUE pause() override;
  qlv::RETURN_VALUE resume() override;
  qlv::RETURN_VALUE stop() override;
  qlv::RETURN_VALUE spawnRobotRTC(const char* objectName, const char* argument) override;
  qlv::RETURN_VALUE spawnRangeRTC(const char* objectName, const char* argument) override;
  qlv::RETURN_VALUE spawnCameraRTC(const char* objectName, const char* argument) override;
  qlv::RETURN_VALUE spawnAccelerometerRTC(const char* objectName, const char* argument) override;
  qlv::RETURN_VALUE spawnGyroRTC(const char* objectName, const char* argument) override;
  qlv::RETURN_VALUE spawnDepthRTC(const char* objectName, const char* argument) override;
  qlv::RETURN_VALUE killRobotRTC(const char* name) override;
  qlv::RETURN_VALUE killAllRobotRTC() override;
  qlv::RETURN_VALUE getObjectPose(const char* objectName, RTC::Pose3D& pose) override;
  qlv::RETURN_VALUE setObjectPose(const char* objectName, const RTC::Pose3D& pose) override;
  qlv::RETURN_VALUE synchronizeRTC(const char* fullPath) override;
  qlv::RETURN_VALUE getSynchronizingRTCs(qlv::StringSeq_out fullPaths) override;
  qlv::RETURN_VALUE unsynchronizeRTC(const char* fullPath) override;
  qlv::RETURN_VALUE getSimulationTimeStep(CORBA::Float& timeStep) override;
  qlv::RETURN_VALUE getSimulationTime(CORBA::Float& simTime) override;

  // Prints the outcome on one line and maps it to the service's result: an
  // unknown object gives RETVAL_OBJECT_NOT_FOUND, any other failure
  // RETVAL_UNKNOWN_ERROR.
  qlv::RETURN_VALUE returnCheck(const TaskResult& result);
};
