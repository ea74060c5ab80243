#pragma once
// Carries requests of the simulator service from ORB threads to the host
// thread, where the host API may be called, and their outcomes back.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ComponentKinds.h"
#include "service/ObjectPose.h"

// The spawn kinds (SPAWNROBOT = 2, SPAWNRANGE = 3, ...) come from the table of
// component kinds; 10 and 11 are run and do nothing. The pose kinds come after
// all of these, and then the kinds added later.
#define QUILLON_SPAWN_TASK_KIND(type, init, spawn, task, taskNumber, ...) task = taskNumber,
enum TaskKind : std::int32_t {
  START = 0,
  STOP = 1,
  LOADPROJECT = 5,
  PAUSE = 6,
  KILLRTC = 7,
  KILLALLRTC = 8,
  SYNCRTC = 9,
  GETSYNCRTC = 12,
  GETSIMTIME = 13,
  GETSIMSTEP = 14,
  QUILLON_COMPONENT_KINDS(QUILLON_SPAWN_TASK_KIND)
  GETOBJECTPOSE = 19,
  SETOBJECTPOSE = 20,
  UNSYNCRTC = 21,
};
#undef QUILLON_SPAWN_TASK_KIND

// The highest kind the executor runs.
#define QUILLON_SPAWN_TASK_NUMBER(type, init, spawn, task, taskNumber, ...) , taskNumber
constexpr std::int32_t lastTaskKind =
    std::max({static_cast<std::int32_t>(UNSYNCRTC) QUILLON_COMPONENT_KINDS(QUILLON_SPAWN_TASK_NUMBER)});
#undef QUILLON_SPAWN_TASK_NUMBER

// One request; kind -1 stands for no task at all.
struct Task {
  std::int32_t kind = -1;
  std::string subject;
  std::string argument;
  quillon::ObjectPose pose;  // SETOBJECTPOSE: where the object goes
  // A START that may only continue a paused run: the host would begin a new
  // one when none is in progress.
  bool resume = false;
};

// The outcome of one task: code 0 success, -2 the host refused, -3 failure,
// -4 no object of that name (the pose kinds).
struct TaskResult {
  std::int32_t code = 0;
  std::vector<std::string> names;
  float value = 0.0f;
  quillon::ObjectPose pose;  // GETOBJECTPOSE: the object's pose; zeros unless code 0
};

// Any thread.
void postTask(const Task& task);
// Host thread (the executor) only; kind -1 when the queue is empty.
Task takeTask();
// Host thread (the executor) only.
void postResult(const TaskResult& result);
// Blocks, without holding the result lock, until a result is queued and takes
// it; a failure (code -3) when the plug-in ends meanwhile. Never on the host
// thread: the executor that answers runs there.
TaskResult waitResult();

// Posts the task and waits for its result as one request. Requests are
// serialised, so the n-th result is always taken by the n-th poster even
// when several service threads call at once. Once the plug-in has ended
// (abandonRequests) the request fails with code -3 instead, until the next
// host message. A kind the executor does not run would never be answered:
// it fails at once (code -3) and is not posted.
TaskResult requestTask(const Task& task);

// Called when the plug-in ends, before the manager shuts down: no host message
// will come to answer the requests in progress, and the manager waits for
// them to finish. Fails them and the ones that follow (code -3) and discards
// the queued tasks.
void abandonRequests();

// Runs at most one queued task on the host thread and posts its result.
// Called once per host message.
void executeNextTask();

// Tells the executor whether a simulation run is in progress (running or
// paused): from the host's messages, a run about to start or ended. The
// executor notes the starts it makes itself. Host thread only.
void noteRunInProgress(bool inProgress);

namespace quillon {

// Code of a host call that answers 1 for done, 0 for refused, -1 for error.
std::int32_t codeByHostRule(int hostResult);
// Code of an operation that answers a negative value on failure.
std::int32_t codeByNegativeRule(int result);
// True for the kinds the executor runs (0 to lastTaskKind); others are dropped.
bool isExecutableKind(std::int32_t kind);

}  // namespace quillon
