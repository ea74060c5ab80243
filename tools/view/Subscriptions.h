#pragma once
// The viewer's subscriptions: finds components through the naming service
// (all of them, or those named), connects an inlet to each of their output
// ports whose data type it shows, drops the inlets of components that went,
// and turns what arrives into messages for the pages.
#include <rtm/RTC.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/InletComponent.h"
#include "tools/PortSubscription.h"
#include "tools/SampleInlet.h"
#include "tools/view/EventHub.h"
#include "tools/view/StreamEvents.h"

namespace quillon {

struct FeedSettings {
  std::string nameServer;
  std::vector<std::string> components;  // naming paths; empty: every component found
  Subscription subscription;
  ColourOrder cloudColours = ColourOrder::BlueGreenRed;
  std::size_t maxCloudPoints = 65536;
  double timeoutSeconds = 3.0;  // for the words of a failure
};

class Subscriptions {
 public:
  // say: one line for the user (subscriptions made and lost, failures).
  Subscriptions(CORBA::ORB_ptr orb, InletComponent& component, EventHub& hub, const FeedSettings& settings,
                std::function<void(const std::string&)> say);
  ~Subscriptions();
  Subscriptions(const Subscriptions&) = delete;
  Subscriptions& operator=(const Subscriptions&) = delete;

  // One round: subscribes to the output ports of components not seen
  // before (or bound anew) or whose connections were dropped, and
  // unsubscribes from those no longer bound.
  void discover();
  // Publishes what arrived on every inlet since the last call; how many
  // samples. Frames are encoded only while a page is connected.
  int pump();
  // Ends every subscription.
  void clear();
  std::size_t feedCount() const;

 private:
  struct Feed;
  struct Source {
    std::string path;
    RTC::RTObject_var rtc;
    std::vector<std::shared_ptr<Feed>> feeds;
  };

  Source subscribe(const std::string& path, RTC::RTObject_ptr rtc);
  // The component's configuration "observedJointNames" of set "default", or none.
  std::vector<std::string> observedJoints(RTC::RTObject_ptr rtc) const;
  // Whether every connection of the source's feeds is still there.
  bool connected(const Source& source) const;
  void drop(Source& source);
  void publishStreams();
  void tell(const std::string& key, const std::string& line);
  void untell(const std::string& key);

  CORBA::ORB_var orb_;
  InletComponent& component_;
  EventHub& hub_;
  FeedSettings settings_;
  std::function<void(const std::string&)> say_;
  std::unique_ptr<Naming> naming_;
  std::vector<Source> sources_;  // discovery's own: only discover() and clear() touch it
  unsigned long nextPort_ = 0;

  mutable std::mutex feedsMutex_;  // what pump() reads
  std::vector<std::shared_ptr<Feed>> feeds_;

  std::set<std::string> told_;  // keys of failures already said
};

}  // namespace quillon
