/*
 * Keeps a set of connected inlets in step with the naming service and turns their samples into
 * messages for the hub. discover() compares the components found with sources_, calling
 * subscribe() for new ones and drop() for those gone or changed, then publishes the new stream
 * list. pump() reads each inlet in feeds_, which calls back into the Feed's visit() methods. Both
 * lists share the Feed objects, but only feeds_ is guarded by feedsMutex_, so discovery can make
 * its slow remote calls without holding up pump().
 */
#include "tools/view/Subscriptions.h"

#include <rtm/RTC.h>

#include <algorithm>
#include <utility>

#include "tools/CallTimeout.h"
#include "tools/SampleConversions.h"

namespace quillon {

// One subscribed output port: its inlet, and how its samples become messages.
struct Subscriptions::Feed : public SampleVisitor {
  // info.id is the key of this stream in the hub, so it must be settled before the first message
  // and stay unchanged.
  StreamInfo info;
  std::unique_ptr<SampleInlet> inlet;
  RTC::PortService_var remote;
  // Names this one connection at the remote port, for checking that it still exists and for ending
  // it.
  std::string connectorId;

  // These three are borrowed from the Subscriptions object and set before the feed enters feeds_,
  // so a feed must not outlive its owner.
  EventHub* hub = nullptr;
  const FeedSettings* settings = nullptr;
  const std::function<void(const std::string&)>* say = nullptr;
  bool encode = false;  // a page is connected
  bool stale = false;   // a frame arrived while none was
  std::string scratch;
  // The last failure said. A stream that fails the same way on every frame is reported once, and
  // again only after a frame succeeded or the words changed.
  std::string complaint;

  // Rows go to the hub even when no page is connected; only the costly frames below ask wanted()
  // first.
  void visit(const RTC::TimedDoubleSeq& s) override { row(s.tm, seriesValues(s)); }
  void visit(const RTC::TimedPose3D& s) override { row(s.tm, seriesValues(s)); }
  void visit(const RTC::TimedAcceleration3D& s) override { row(s.tm, seriesValues(s)); }
  void visit(const RTC::TimedAngularVelocity3D& s) override { row(s.tm, seriesValues(s)); }
  void visit(const RTC::CameraImage& s) override {
    if (!wanted()) return;
    std::string error;
    const std::string json = imageJson(info.id, s, scratch, error);
    if (json.empty()) {
      complain(info.id + ": " + error);
      return;
    }
    frame("image", json);
  }
  void visit(const RTC::PointCloud& s) override {
    if (wanted()) frame("cloud", cloudJson(info.id, s, settings->cloudColours, settings->maxCloudPoints, scratch));
  }
  void visit(const RTC::RangeData& s) override {
    if (wanted()) frame("scan", scanJson(info.id, s));
  }

 private:
  void row(const RTC::Time& tm, const std::vector<double>& values) {
    hub->publishRow(info.id, seriesRowJson(sampleSeconds(tm), values));
  }
  // Besides answering, notes that a sample was skipped, so that pump() can come back to it once a
  // page connects.
  bool wanted() {
    if (!encode) stale = true;
    return encode;
  }
  void frame(const char* name, const std::string& json) {
    hub->publishFrame(info.id, name, json);
    stale = false;
    complaint.clear();
  }
  void complain(const std::string& line) {
    if (line == complaint) return;
    complaint = line;
    (*say)("quillon-view: " + line);
  }
};

Subscriptions::Subscriptions(CORBA::ORB_ptr orb, InletComponent& component, EventHub& hub,
                             const FeedSettings& settings, std::function<void(const std::string&)> say)
    : orb_(CORBA::ORB::_duplicate(orb)), component_(component), hub_(hub), settings_(settings), say_(std::move(say)) {}

// The teardown still uses the inlet component, the hub and say_, so those must outlive this
// object.
Subscriptions::~Subscriptions() { clear(); }

// A failure that lasts over many rounds is said once per key, even if its words change, until
// untell() clears the key. The keys are "naming", a component's path or a stream's id.
void Subscriptions::tell(const std::string& key, const std::string& line) {
  if (told_.insert(key).second) say_("quillon-view: " + line);
}

void Subscriptions::untell(const std::string& key) { told_.erase(key); }

void Subscriptions::discover() {
  std::vector<std::string> paths;
  try {
    // Made on first use and thrown away on failure, so the next round starts with a new one. The
    // returns below leave sources_ alone: losing the naming service does not end subscriptions
    // that still work.
    if (!naming_) naming_.reset(new Naming(orb_.in(), settings_.nameServer));
    paths = settings_.components.empty() ? naming_->componentPaths() : settings_.components;
    untell("naming");
  } catch (const PortError& e) {
    tell("naming", e.what());
    naming_.reset();
    return;
  } catch (const CORBA::SystemException& e) {
    tell("naming", "the naming service at " + settings_.nameServer + " " + callFailure(e, settings_.timeoutSeconds));
    naming_.reset();
    return;
  }

  bool changed = false;
  for (auto it = sources_.begin(); it != sources_.end();) {
    if (std::find(paths.begin(), paths.end(), it->path) == paths.end()) {
      drop(*it);
      it = sources_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  for (const std::string& path : paths) {
    try {
      RTC::RTObject_var rtc = naming_->resolveComponent(path);
      // A component whose process ended may still be bound.
      bool alive = false;
      // Only a time-out leaves the component as it is. Any other system exception leaves alive
      // false, so a known source is dropped below and no new one is made.
      try {
        alive = !rtc->_non_existent();
      } catch (const CORBA::SystemException& e) {
        tell(path, path + " " + callFailure(e, settings_.timeoutSeconds));
        // A call that ran out of time (a slow or lossy link, a stopped
        // process) is no sign that the component went: what it has stays
        // subscribed, and it is asked again next round.
        if (isCallTimeout(e)) continue;
      }
      auto known = std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) { return s.path == path; });
      if (known != sources_.end()) {
        // A component that was restarted has a new reference under the same path; the old
        // connections are then of no use, even though the path is known.
        if (alive && known->rtc->_is_equivalent(rtc.in())) {
          // The writer drops a connection whose reader did not answer in
          // time (a viewer that was stopped or slow): subscribed anew.
          if (connected(*known)) continue;
          say_("quillon-view: the connections of " + path + " were dropped; subscribing again");
        }
        // The old feeds must leave feeds_ before subscribe() runs, or it would find their ids
        // taken and give the new streams longer ones.
        drop(*known);
        sources_.erase(known);
        // Set before subscribing, so that the page learns of the loss even when subscribe()
        // throws.
        changed = true;
      }
      if (!alive) continue;
      sources_.push_back(subscribe(path, rtc.in()));
      changed = true;
      untell(path);
    } catch (const PortError& e) {
      // Among all components, a name that went since the listing is no news.
      if (!settings_.components.empty()) tell(path, e.what());
      // A name that no longer resolves loses its source. If the exception came from subscribe(),
      // the old source is already erased and nothing is found here.
      auto known = std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) { return s.path == path; });
      if (known != sources_.end()) {
        drop(*known);
        sources_.erase(known);
        changed = true;
      }
    } catch (const CORBA::SystemException& e) {
      // A source not dropped by then stays subscribed, and the next round asks again.
      tell(path, path + " " + callFailure(e, settings_.timeoutSeconds));
    }
  }
  if (changed) publishStreams();
}

std::vector<std::string> Subscriptions::observedJoints(RTC::RTObject_ptr rtc) const {
  try {
    SDOPackage::Configuration_var configuration = rtc->get_configuration();
    SDOPackage::ConfigurationSet_var set = configuration->get_configuration_set("default");
    for (CORBA::ULong i = 0; i < set->configuration_data.length(); ++i) {
      if (std::string(set->configuration_data[i].name) != "observedJointNames") continue;
      const char* text = nullptr;
      // The extracted text still belongs to the Any inside set, so it is turned into strings
      // before set goes out of scope. A value that is not a string fails the extraction and is
      // passed over.
      if (set->configuration_data[i].value >>= text) return jointListNames(text);
    }
  } catch (const CORBA::Exception&) {
    // No names then: the plot numbers its lines.
  }
  return {};
}

Subscriptions::Source Subscriptions::subscribe(const std::string& path, RTC::RTObject_ptr rtc) {
  Source source;
  source.path = path;
  source.rtc = RTC::RTObject::_duplicate(rtc);
  // A failure here reaches the caller: the component is tried again next round.
  const std::vector<Port> ports = componentPorts(rtc);
  const std::vector<std::string> joints = observedJoints(rtc);
  for (const Port& port : ports) {
    if (port.info.kind != PortKind::DataOut) continue;
    const StreamKind kind = streamKind(port.info.dataType);
    // Two conditions: the page must have a way to show the type, and an inlet for it must exist.
    if (kind == StreamKind::None || !inletTypeKnown(port.info.dataType)) continue;
    std::shared_ptr<Feed> feed = std::make_shared<Feed>();
    feed->info.id = port.info.fullName;
    feed->info.component = path;
    feed->info.port = port.info.name;
    feed->info.dataType = port.info.dataType;
    feed->info.kind = kind;
    // The robot component publishes its observed joints in their list's order.
    if (port.info.dataType == "IDL:RTC/TimedDoubleSeq:1.0" && port.info.name.compare(0, 7, "current") == 0)
      feed->info.labels = joints;
    {
      std::lock_guard<std::mutex> lock(feedsMutex_);
      // The hub tells streams apart by id alone, so two ports with the same full name would mix.
      // The later one is called by its naming path, a colon and the port's name instead.
      const bool taken = std::any_of(feeds_.begin(), feeds_.end(),
                                     [&](const std::shared_ptr<Feed>& f) { return f->info.id == feed->info.id; });
      if (taken) feed->info.id = path + ":" + port.info.name;
    }
    feed->hub = &hub_;
    feed->settings = &settings_;
    feed->say = &say_;
    feed->remote = port.ref;
    feed->inlet = makeInlet(port.info.dataType, port.info.name);
    // The counter only grows, so the names in0, in1 and so on do not repeat, even after inlets
    // were detached.
    if (!component_.attach(*feed->inlet, "in" + std::to_string(nextPort_++))) {
      tell(feed->info.id, "cannot add a port for " + feed->info.id);
      continue;
    }
    RTC::ConnectorProfile profile = connectorProfile("quillon-view", port.ref.in(), feed->inlet->port().getPortRef(),
                                                     port.info.dataType, settings_.subscription);
    std::string failed;
    try {
      const RTC::ReturnCode_t result = connectPorts(profile);
      if (result == RTC::RTC_OK) {
        // Read back from the profile after the call, as that is where the connection's id is
        // found; connected() and drop() depend on it.
        feed->connectorId = static_cast<const char*>(profile.connector_id);
      } else {
        failed = feed->info.id + " refused the connection";
      }
    } catch (const CORBA::SystemException& e) {
      failed = feed->info.id + " " + callFailure(e, settings_.timeoutSeconds) + " when connecting";
    }
    // Takes back the attach above. The other ports of the component are still tried, so one
    // refusal does not cost the rest.
    if (!failed.empty()) {
      component_.detach(*feed->inlet);
      tell(feed->info.id, failed);
      continue;
    }
    untell(feed->info.id);
    say_("quillon-view: subscribed to " + feed->info.id + " (" + feed->info.dataType + ")");
    source.feeds.push_back(feed);
    // The last step, because from here on a pump() on another thread may use the feed: its
    // pointers, inlet, labels and id have to be complete.
    std::lock_guard<std::mutex> lock(feedsMutex_);
    feeds_.push_back(feed);
  }
  return source;
}

// An answer with another id than the one asked for means the connection is gone. One lost
// connection is enough to have the whole component subscribed anew; a source without feeds counts
// as connected. Exceptions go to discover().
bool Subscriptions::connected(const Source& source) const {
  for (const std::shared_ptr<Feed>& feed : source.feeds) {
    RTC::ConnectorProfile_var profile = feed->remote->get_connector_profile(feed->connectorId.c_str());
    if (feed->connectorId != static_cast<const char*>(profile->connector_id)) return false;
  }
  return true;
}

void Subscriptions::drop(Source& source) {
  {
    // Waits for a pump() under way, so no inlet is being read when it is detached below.
    std::lock_guard<std::mutex> lock(feedsMutex_);
    for (const std::shared_ptr<Feed>& feed : source.feeds)
      feeds_.erase(std::remove(feeds_.begin(), feeds_.end(), feed), feeds_.end());
  }
  // pump() no longer sees these feeds; the calls below may wait for a peer.
  for (const std::shared_ptr<Feed>& feed : source.feeds) {
    // Disconnecting comes first, as it needs the inlet's port reference. The hub forgets the id
    // only after the feed left feeds_, so pump() cannot publish it again afterwards.
    disconnectPorts(feed->remote.in(), feed->inlet->port().getPortRef(), feed->connectorId);
    component_.detach(*feed->inlet);
    hub_.forget(feed->info.id);
    say_("quillon-view: unsubscribed from " + feed->info.id);
  }
  source.feeds.clear();
}

void Subscriptions::publishStreams() {
  std::vector<StreamInfo> streams;
  {
    // Copies under the lock and publishes outside it. With no feeds left an empty list still goes
    // out, which clears the page's list.
    std::lock_guard<std::mutex> lock(feedsMutex_);
    for (const std::shared_ptr<Feed>& feed : feeds_) streams.push_back(feed->info);
  }
  hub_.publishFrame("streams", "streams", streamsJson(streams));
}

int Subscriptions::pump() {
  // Asked once per call, so all feeds of a round follow the same answer.
  const bool pages = hub_.clientCount() > 0;
  int samples = 0;
  std::lock_guard<std::mutex> lock(feedsMutex_);
  for (const std::shared_ptr<Feed>& feed : feeds_) {
    feed->encode = pages;
    samples += feed->inlet->readNew(*feed);
    // Serves a page that connected after a frame had come in, such as the single image of a camera
    // that sends no more. If readNew() has just published a frame, stale is already false and
    // nothing is sent twice.
    if (pages && feed->stale) feed->inlet->revisit(*feed);
  }
  return samples;
}

void Subscriptions::clear() {
  // Noted before the list is emptied: a second clear(), such as the destructor's, then publishes
  // nothing.
  bool any = !sources_.empty();
  for (Source& source : sources_) drop(source);
  sources_.clear();
  if (any) publishStreams();
}

std::size_t Subscriptions::feedCount() const {
  std::lock_guard<std::mutex> lock(feedsMutex_);
  return feeds_.size();
}

}  // namespace quillon
