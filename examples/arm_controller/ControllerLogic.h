#pragma once
// What the arm controller computes, apart from the middleware: targets,
// naming paths and its own command-line options.
#include <cstddef>
#include <string>
#include <vector>

namespace quillon {

// Target of joint `joint` (of `jointCount`) at the controller's own time:
// amplitude · sin(2π·time/period + phase), the joints a fraction of a turn
// apart so that the arm visibly bends instead of swinging as one piece.
// A period that is not positive holds every joint at 0.
double sineTarget(double amplitude, double period, double time, std::size_t joint,
                  std::size_t jointCount);

// The seconds of a time stamp (RTC::Time's sec and nsec).
double stampSeconds(unsigned long sec, unsigned long nsec);

// A robot given as a bare instance name ("RobotRTC0") is looked up where the
// manager of that name binds it on this host: <hostname>.host_cxt/RobotRTC0.rtc.
// A text with a "/" is taken as a full naming path.
std::string robotNamingPath(const std::string& robot, const std::string& hostname);

// The first naming service of a manager's "corba.nameservers" list (items
// separated by ",", blanks around them dropped); "localhost" for an empty list.
std::string firstNameServer(const std::string& nameservers);

// Options of the controller program; everything else is for the manager.
struct ControllerOptions {
  std::string robot;        // --robot PATH: connect to that RobotRTC
  double waitSeconds = 30;  // --wait S: how long to look for the robot
  double runSeconds = 0;    // --seconds S: end after S wall-clock seconds (0: run until a signal)
  bool help = false;        // --help / -h
  std::string error;        // not empty: the command line was refused
  std::vector<std::string> managerArguments;  // program name first
};

ControllerOptions parseControllerOptions(const std::vector<std::string>& argv);

std::string controllerUsage();

}  // namespace quillon
