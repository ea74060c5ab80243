#!/usr/bin/env bash
# The main job on the embedded default: builds if needed, starts a naming
# service on loopback, runs the headless simulator host with the demo scene and
# the plug-in, creates components for the scene's objects through the service,
# starts the simulation and shows the components' samples streaming; then an
# outside controller, synchronised with the simulation, drives the arm, and
# the live viewer shows it all on a page of this machine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLON_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh" >/dev/null
bin=$build/bin
scene=${QUILLON_DEMO_SCENE:-$here/examples/arm.json}
# The simulator the host stands in for: vrep-3.6, coppeliasim-4.4 or coppeliasim-4.6.
profile=${QUILLON_DEMO_PROFILE:-vrep-3.6}

work=$(mktemp -d)
ns_pid=
host_pid=
view_pid=
cleanup() {
  [ -n "$view_pid" ] && { kill "$view_pid" 2>/dev/null || true; wait "$view_pid" 2>/dev/null || true; }
  touch "$work/done"
  [ -n "$host_pid" ] && { wait "$host_pid" 2>/dev/null || true; }
  [ -n "$ns_pid" ] && { kill "$ns_pid" 2>/dev/null || true; wait "$ns_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

# The usual naming port, or the next one that nothing listens on.
port=${QUILLON_NAMING_PORT:-2809}
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
naming=127.0.0.1:$port
omniNames -start "$port" -datadir "$work" -ORBendPoint "giop:tcp:127.0.0.1:$port" >"$work/omninames.out" 2>&1 &
ns_pid=$!
# The host registers its components only on a naming service that answers when it starts.
for _ in $(seq 100); do
  nameclt -ior "corbaloc::$naming/NameService" list >/dev/null 2>&1 && break
  sleep 0.1
done
echo "== naming service on $naming (pid $ns_pid)"

cat >"$work/rtc.conf" <<CONF
corba.endpoints: 127.0.0.1:
corba.nameservers: $naming
logger.enable: NO
CONF

# The host reads commands from a feeder that keeps it looping until the demo ends.
( while [ ! -e "$work/done" ]; do echo "wait 0.2"; sleep 0.2; done; echo quit ) |
  RTC_MANAGER_CONFIG="$work/rtc.conf" "$bin/quillon-host" --as "$profile" --realtime &
host_pid=$!

q() { echo "\$ quillon $*"; "$bin/quillon" --nameserver "$naming" "$@"; }
"$bin/quillon" --nameserver "$naming" --wait 20 timestep >/dev/null

echo "== loading the scene through the service"
q load "$scene"
echo "== creating components for the scene's objects"
q spawn robot Arm
q spawn camera ArmCamera
# The depth sensor's pixels are angularResolution apart: its view angle over its
# larger side, pi/3 over 32 pixels for ArmDepth (components/DepthRTC.md). The
# scanner's maximum is its sensor's range, so that what it does not see shows
# as no return.
q spawn depth ArmDepth "${QUILLON_DEMO_DEPTH_ARG:-conf.default.angularResolution=0.0327249}"
q spawn range Hokuyo "${QUILLON_DEMO_RANGE_ARG:-conf.default.maxRange=5}"
q spawn accel Accelerometer
q spawn gyro Gyro
echo "== starting the simulation"
q start
q time
echo "== samples streaming for 2 seconds"
"$bin/quillon-watch" --nameserver "$naming" --seconds 2 \
  RobotRTC0:currentPosition CameraRTC0:image DepthRTC0:pointCloud RangeRTC0:range \
  AccelerometerRTC0:accel GyroRTC0:gyro
q time
q stop

echo "== an outside controller, synchronised with the simulation, drives the arm"
RTC_MANAGER_CONFIG="$work/rtc.conf" "$bin/arm_controller" --robot RobotRTC0 --wait 20 --seconds 3600 \
  -o exec_cxt.periodic.rate:10 -o Example.ArmController.conf.default.printEvery:5 >"$work/controller.out" 2>&1 &
ctl_pid=$!
for _ in $(seq 200); do grep -q "connected to" "$work/controller.out" && break; sleep 0.1; done
controller=$(sed -n 's/^ArmController0: registered as //p' "$work/controller.out" | head -n 1)
q sync "$naming/$controller"
q start
"$bin/quillon-watch" --nameserver "$naming" --seconds 3 RobotRTC0:currentPosition | awk 'NR % 10 == 1'

echo "== the live viewer: cameras, point clouds, scans and joint plots in a browser"
start_viewer() {
  RTC_MANAGER_CONFIG="$work/rtc.conf" "$bin/quillon-view" --nameserver "$naming" --port "$1" >"$work/view.out" 2>&1 &
  view_pid=$!
  for _ in $(seq 100); do
    grep -q "serving http" "$work/view.out" && return 0
    kill -0 "$view_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$view_pid" 2>/dev/null || true
  view_pid=
  return 1
}
# The usual port, or any free one when something else has it.
start_viewer "${QUILLON_VIEW_PORT:-8090}" || start_viewer 0 || { cat "$work/view.out"; exit 1; }
url=$(sed -n 's/^quillon-view: serving //p' "$work/view.out")
echo "Open $url in a browser on this machine."
if [ -n "${QUILLON_DEMO_VIEW_SECONDS:-}" ]; then
  sleep "$QUILLON_DEMO_VIEW_SECONDS"
elif [ -t 0 ]; then
  echo "Press Ctrl-C to end the demo."
  trap 'true' INT
  wait "$view_pid" || true
  trap - INT
else
  sleep 5
fi
kill "$view_pid" 2>/dev/null || true
wait "$view_pid" 2>/dev/null || true
view_pid=
q stop
kill -INT "$ctl_pid"
wait "$ctl_pid" || true
cat "$work/controller.out"
