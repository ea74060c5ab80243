/*
 * Turns each CORBA operation into a Task, blocks in requestTask until the host thread has run it,
 * and maps the result code to the service's return value. Because requestTask lets one request
 * through at a time, a slow project load also holds up the other operations that post tasks. None
 * of those may be called on the host thread, which would then wait for itself. The two time
 * queries bypass the queue.
 */
#include "service/SimulatorSVC_impl.h"

#include "base/CachedTime.h"
#include "base/Output.h"

namespace {

// Suits kinds that need only text: pose stays zero and resume false, so operations using those
// fill a Task themselves. The strings are copied into the task, and neither pointer may be null.
TaskResult request(TaskKind kind, const char* subject = "", const char* argument = "") {
  Task task;
  task.kind = kind;
  task.subject = subject;
  task.argument = argument;
  return requestTask(task);
}

}  // namespace

qlv::RETURN_VALUE SimulatorSVC_impl::returnCheck(const TaskResult& result) {
  // Printed as one write: this runs on an ORB thread while the host thread
  // may be printing too.
  const bool ok = result.code == 0;
  quillon::printLine(std::string(" -- SimulatorSVC_impl::returnCheck:") + (ok ? " ... OK" : " ... FAILED"));
  if (ok) return qlv::RETVAL_OK;
  // Codes -2 and -3 merge here: a pause the host refuses answers 0, becomes -2 and reaches the
  // client as RETVAL_UNKNOWN_ERROR.
  return result.code == -4 ? qlv::RETVAL_OBJECT_NOT_FOUND : qlv::RETVAL_UNKNOWN_ERROR;
}

qlv::RETURN_VALUE SimulatorSVC_impl::loadProject(const char* projectPath) {
  return returnCheck(request(LOADPROJECT, projectPath));
}

qlv::RETURN_VALUE SimulatorSVC_impl::start() { return returnCheck(request(START)); }

qlv::RETURN_VALUE SimulatorSVC_impl::pause() { return returnCheck(request(PAUSE)); }

// The host continues a paused simulation when asked to start it. Anything
// else is no resume (the simulation is stopped, or runs): refused as such, so
// that a client can tell it from a failure.
qlv::RETURN_VALUE SimulatorSVC_impl::resume() {
  Task task;
  task.kind = START;
  task.resume = true;
  const TaskResult result = requestTask(task);
  const qlv::RETURN_VALUE value = returnCheck(result);
  // returnCheck has already printed FAILED and mapped -2 to an unknown error; only that code is
  // replaced, while -3 keeps its mapping.
  return result.code == -2 ? qlv::RETVAL_INVALID_PRECONDITION : value;
}

qlv::RETURN_VALUE SimulatorSVC_impl::stop() { return returnCheck(request(STOP)); }

// While the manager is still starting, a spawn stays at the front of the queue, so this call
// blocks until a later host message runs it.
qlv::RETURN_VALUE SimulatorSVC_impl::spawnRobotRTC(const char* objectName, const char* argument) {
  return returnCheck(request(SPAWNROBOT, objectName, argument));
}

qlv::RETURN_VALUE SimulatorSVC_impl::spawnRangeRTC(const char* objectName, const char* argument) {
  return returnCheck(request(SPAWNRANGE, objectName, argument));
}

qlv::RETURN_VALUE SimulatorSVC_impl::spawnCameraRTC(const char* objectName, const char* argument) {
  return returnCheck(request(SPAWNCAMERA, objectName, argument));
}

qlv::RETURN_VALUE SimulatorSVC_impl::spawnAccelerometerRTC(const char* objectName,
                                                           const char* argument) {
  return returnCheck(request(SPAWNACCEL, objectName, argument));
}

qlv::RETURN_VALUE SimulatorSVC_impl::spawnGyroRTC(const char* objectName, const char* argument) {
  return returnCheck(request(SPAWNGYRO, objectName, argument));
}

qlv::RETURN_VALUE SimulatorSVC_impl::spawnDepthRTC(const char* objectName, const char* argument) {
  return returnCheck(request(SPAWNDEPTH, objectName, argument));
}

qlv::RETURN_VALUE SimulatorSVC_impl::killRobotRTC(const char* name) {
  return returnCheck(request(KILLRTC, name));
}

qlv::RETURN_VALUE SimulatorSVC_impl::killAllRobotRTC() { return returnCheck(request(KILLALLRTC)); }

qlv::RETURN_VALUE SimulatorSVC_impl::getObjectPose(const char* objectName, RTC::Pose3D& pose) {
  const TaskResult result = request(GETOBJECTPOSE, objectName);
  // Copied before the code is checked, so a failed read overwrites the caller's pose with zeros.
  pose.position.x = result.pose.x;
  pose.position.y = result.pose.y;
  pose.position.z = result.pose.z;
  pose.orientation.r = result.pose.roll;
  pose.orientation.p = result.pose.pitch;
  pose.orientation.y = result.pose.yaw;
  return returnCheck(result);
}

qlv::RETURN_VALUE SimulatorSVC_impl::setObjectPose(const char* objectName, const RTC::Pose3D& pose) {
  Task task;
  task.kind = SETOBJECTPOSE;
  task.subject = objectName;
  task.pose.x = pose.position.x;
  task.pose.y = pose.position.y;
  task.pose.z = pose.position.z;
  task.pose.roll = pose.orientation.r;
  task.pose.pitch = pose.orientation.p;
  task.pose.yaw = pose.orientation.y;
  return returnCheck(requestTask(task));
}

qlv::RETURN_VALUE SimulatorSVC_impl::synchronizeRTC(const char* fullPath) {
  return returnCheck(request(SYNCRTC, fullPath));
}

qlv::RETURN_VALUE SimulatorSVC_impl::getSynchronizingRTCs(qlv::StringSeq_out fullPaths) {
  TaskResult result = request(GETSYNCRTC);
  // Allocated even on failure, because an out sequence must be returned as a valid object; the
  // client then gets an empty list.
  qlv::StringSeq_var paths = new qlv::StringSeq;
  if (result.code == 0) {
    paths->length(static_cast<CORBA::ULong>(result.names.size()));
    // Assigning a const char* makes the sequence copy the string, so the entries outlive result.
    for (CORBA::ULong i = 0; i < paths->length(); ++i) paths[i] = result.names[i].c_str();
  }
  fullPaths = paths._retn();
  return returnCheck(result);
}

qlv::RETURN_VALUE SimulatorSVC_impl::unsynchronizeRTC(const char* fullPath) {
  return returnCheck(request(UNSYNCRTC, fullPath));
}

// Takes no request lock, so it answers even while a long task runs, with the value last cached.
qlv::RETURN_VALUE SimulatorSVC_impl::getSimulationTimeStep(CORBA::Float& timeStep) {
  timeStep = cachedTimeStep.load();
  return qlv::RETVAL_OK;
}

qlv::RETURN_VALUE SimulatorSVC_impl::getSimulationTime(CORBA::Float& simTime) {
  simTime = cachedSimulationTime.load();
  return qlv::RETVAL_OK;
}
