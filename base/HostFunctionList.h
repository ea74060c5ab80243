#pragma once
// The host simulator's C API functions the plug-in binds, as one list so that
// the binding (base/HostApi.cpp) and the stand-in host's exports (host/)
// are declared from the same signatures.
//
// QUILLON_HOST_FUNCTION(result type, name, parameter list)
//
// Every one is exported by V-REP 3.6 and, with the same signature, by every
// CoppeliaSim 4.x; a missing one refuses the start.
#define QUILLON_HOST_FUNCTIONS(QUILLON_HOST_FUNCTION)                                                  \
  QUILLON_HOST_FUNCTION(int, simGetIntegerParameter, (int parameter, int* intState))                   \
  QUILLON_HOST_FUNCTION(int, simSetIntegerParameter, (int parameter, int intState))                    \
  QUILLON_HOST_FUNCTION(char*, simGetLastError, ())                                                     \
  QUILLON_HOST_FUNCTION(int, simAddModuleMenuEntry, (const char* entryLabel, int itemCount, int* itemHandles)) \
  QUILLON_HOST_FUNCTION(int, simSetModuleMenuItemState, (int itemHandle, int state, const char* label)) \
  QUILLON_HOST_FUNCTION(int, simDisplayDialog,                                                          \
                        (const char* titleText, const char* mainText, int dialogType,                   \
                         const char* initialText, const float* titleColors, const float* dialogColors,  \
                         int* elementHandle))                                                           \
  QUILLON_HOST_FUNCTION(int, simGetDialogResult, (int genericDialogHandle))                             \
  QUILLON_HOST_FUNCTION(char*, simGetDialogInput, (int genericDialogHandle))                            \
  QUILLON_HOST_FUNCTION(int, simReleaseBuffer, (char* buffer))                                          \
  QUILLON_HOST_FUNCTION(float, simGetSimulationTime, ())                                                \
  QUILLON_HOST_FUNCTION(float, simGetSimulationTimeStep, ())                                            \
  QUILLON_HOST_FUNCTION(int, simStartSimulation, ())                                                    \
  QUILLON_HOST_FUNCTION(int, simPauseSimulation, ())                                                    \
  QUILLON_HOST_FUNCTION(int, simStopSimulation, ())                                                     \
  QUILLON_HOST_FUNCTION(int, simLoadScene, (const char* filename))                                      \
  QUILLON_HOST_FUNCTION(int, simGetObjectHandle, (const char* objectName))                              \
  QUILLON_HOST_FUNCTION(int, simGetObjectType, (int objectHandle))                                      \
  QUILLON_HOST_FUNCTION(int, simGetObjectChild, (int objectHandle, int index))                          \
  QUILLON_HOST_FUNCTION(char*, simGetObjectName, (int objectHandle))                                    \
  QUILLON_HOST_FUNCTION(int, simGetNameSuffix, (const char* name))                                      \
  QUILLON_HOST_FUNCTION(int, simTubeOpen,                                                               \
                        (int dataHeader, const char* dataName, int readBufferSize,                      \
                         unsigned char notUsedButKeepZero))                                             \
  QUILLON_HOST_FUNCTION(int, simTubeClose, (int tubeHandle))                                            \
  QUILLON_HOST_FUNCTION(char*, simTubeRead, (int tubeHandle, int* dataLength))                          \
  QUILLON_HOST_FUNCTION(int, simGetObjectPosition,                                                      \
                        (int objectHandle, int relativeToObjectHandle, float* position))                \
  QUILLON_HOST_FUNCTION(int, simGetObjectOrientation,                                                   \
                        (int objectHandle, int relativeToObjectHandle, float* eulerAngles))             \
  QUILLON_HOST_FUNCTION(int, simSetObjectPosition,                                                      \
                        (int objectHandle, int relativeToObjectHandle, const float* position))          \
  QUILLON_HOST_FUNCTION(int, simSetObjectOrientation,                                                   \
                        (int objectHandle, int relativeToObjectHandle, const float* eulerAngles))       \
  QUILLON_HOST_FUNCTION(int, simGetVisionSensorResolution, (int sensorHandle, int* resolution))         \
  QUILLON_HOST_FUNCTION(float*, simGetVisionSensorImage, (int sensorHandle))                            \
  QUILLON_HOST_FUNCTION(float*, simGetVisionSensorDepthBuffer, (int sensorHandle))                      \
  QUILLON_HOST_FUNCTION(int, simCheckVisionSensor,                                                      \
                        (int visionSensorHandle, int entityHandle, float** auxValues,                   \
                         int** auxValuesCount))                                                         \
  QUILLON_HOST_FUNCTION(int, simGetJointPosition, (int objectHandle, float* position))                  \
  QUILLON_HOST_FUNCTION(int, simJointGetForce, (int jointHandle, float* forceOrTorque))                 \
  QUILLON_HOST_FUNCTION(int, simSetJointTargetPosition, (int objectHandle, float targetPosition))       \
  QUILLON_HOST_FUNCTION(int, simSetJointTargetVelocity, (int objectHandle, float targetVelocity))       \
  QUILLON_HOST_FUNCTION(int, simSetJointForce, (int objectHandle, float forceOrTorque))

// Functions of later hosts that the plug-in uses when they are there, in
// place of an older one that gives identical results; bound when found,
// left null otherwise.
//   simGetInt32Param (CoppeliaSim 4.3): integer parameters, as
//   simGetIntegerParameter, which 4.5 deprecated.
#define QUILLON_OPTIONAL_HOST_FUNCTIONS(QUILLON_HOST_FUNCTION) \
  QUILLON_HOST_FUNCTION(int, simGetInt32Param, (int parameter, int* intState))
