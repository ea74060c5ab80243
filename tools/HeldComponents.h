#pragma once
// What a simulator holds, seen from outside: the components it spawned for
// scene objects and the outside components it runs in step, each with its
// kind, object, instance name, naming path and state. The service tells only
// the synchronised ones' names, so the spawned ones are found in the naming
// service, in DEDIRED's own naming context, as the components whose type is
// one of the kinds the simulator spawns and whose objectName is set.
#include <rtm/RTC.h>

#include <idl/Simulator.hh>

#include <string>
#include <vector>

namespace quillon {

struct HeldComponent {
  std::string kind;        // the component's type name ("CameraRTC"); "?" when it did not answer
  std::string object;      // the scene object of a spawned one; "" for a synchronised one
  std::string instance;    // "CameraRTC0"
  std::string path;        // naming path; for a synchronised one as given to sync, with its naming service
  std::string state;       // "active", "inactive", "error", "created", or "?" when it did not answer
  bool synchronised = false;
  std::string holderName;  // the name the simulator holds it under: the object, or the text given to sync
};

// The table `quillon list` prints: a header and a row per component, or a
// line saying that there is none.
std::string heldText(const std::vector<HeldComponent>& held);

// The component that name means: the name the simulator holds it under, its
// instance name or its naming path (as the tools take them, hostName's default
// context for an instance name); nullptr when none.
const HeldComponent* findHeld(const std::vector<HeldComponent>& held, const std::string& name,
                              const std::string& hostName);

// "ArmCamera (CameraRTC0), Controller0 (lab:2809/pc.host_cxt/Controller0.rtc)": the names kill takes.
std::string heldNames(const std::vector<HeldComponent>& held);

// "active" and so on.
std::string stateWord(RTC::LifeCycleState state);

// Walks the naming service at nameServer for the simulator's spawned
// components (in dediredPath's context), in the naming service's order, and
// with synchronised asks the simulator for its synchronised ones, listed
// after them. Only a kind (type name) named in kinds is looked for among the
// spawned ones; empty: all.
// Calls are bounded by the ORB's time-out; a component that does not answer
// is left out of the spawned ones and listed with "?" among the synchronised.
// CORBA exceptions of the simulator and of the naming service pass through;
// PortError when no naming service is there.
std::vector<HeldComponent> listHeld(CORBA::ORB_ptr orb, qlv::Simulator_ptr simulator, const std::string& nameServer,
                                    const std::string& dediredPath, const std::vector<std::string>& kinds,
                                    bool synchronised);

}  // namespace quillon
