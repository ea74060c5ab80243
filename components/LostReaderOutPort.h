#pragma once
// An OutPort whose lost connections never hold the thread that writes it (the
// simulator's): a connection its write finds lost is disconnected on a
// thread of its own once its reader answers or is gone
// (components/LostConnections.h), so a reader that is stopped, slow or gone
// costs a write no wait, whatever the number of its connections. Every other
// disconnection (a tool's, the component's exit) is made as the middleware
// makes it, and answers when done.
#include <rtm/RTC.h>
#include <rtm/OutPort.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/ThrowSpec.h"
#include "components/LostConnections.h"

namespace quillon {

template <class DataType>
class LostReaderOutPort : public RTC::OutPort<DataType> {
 public:
  LostReaderOutPort(const char* name, DataType& value) : RTC::OutPort<DataType>(name, value) {}
  // The disconnections under way use the port: they end first.
  ~LostReaderOutPort() { lost_.finish(); }

  using RTC::OutPort<DataType>::write;
  bool write(DataType& value) override {
    LostConnections::Writing writing(lost_);
    return RTC::OutPort<DataType>::write(value);
  }

  // The ports at the other ends of a connection are kept for the questions
  // below: the middleware's own profile getters ask every peer whether it
  // exists (and disconnect the ones that do not answer) before they answer.
  RTC::ReturnCode_t notify_connect(RTC::ConnectorProfile& connector_profile) QUILLON_THROW_SPEC override {
    const RTC::ReturnCode_t result = RTC::OutPort<DataType>::notify_connect(connector_profile);
    if (result == RTC::RTC_OK) {
      std::vector<RTC::PortService_var> peers;
      for (CORBA::ULong i = 0; i < connector_profile.ports.length(); ++i) {
        RTC::PortService_ptr port = connector_profile.ports[i].in();
        if (!CORBA::is_nil(port) && !port->_is_equivalent(this->getPortRef()))
          peers.push_back(RTC::PortService::_duplicate(port));
      }
      std::lock_guard<std::mutex> guard(peersMutex_);
      peers_[std::string(connector_profile.connector_id)] = peers;
    }
    return result;
  }

  RTC::ReturnCode_t notify_disconnect(const char* connector_id) QUILLON_THROW_SPEC override {
    const RTC::ReturnCode_t result = RTC::OutPort<DataType>::notify_disconnect(connector_id);
    std::lock_guard<std::mutex> guard(peersMutex_);
    peers_.erase(std::string(connector_id));
    return result;
  }

  // Called by the write for each connection it found lost.
  RTC::ReturnCode_t disconnect(const char* connector_id) QUILLON_THROW_SPEC override {
    if (!lost_.onWritingThread()) return RTC::OutPort<DataType>::disconnect(connector_id);
    const std::string id(connector_id);
    lost_.drop(id, [this, id] { return readerStalled(id); },
               [this, id] {
                 try {
                   RTC::OutPort<DataType>::disconnect(id.c_str());
                 } catch (...) {
                   // The connection is forgotten whether or not its reader heard of it.
                 }
               });
    return RTC::RTC_OK;
  }

 private:
  // Whether a port at the other end of the connection takes calls and does
  // not answer them within the call time-out.
  bool readerStalled(const std::string& id) {
    std::vector<RTC::PortService_var> peers;
    {
      std::lock_guard<std::mutex> guard(peersMutex_);
      auto found = peers_.find(id);
      if (found != peers_.end()) peers = found->second;
    }
    for (const RTC::PortService_var& port : peers) {
      try {
        port->_non_existent();
      } catch (const CORBA::TIMEOUT&) {
        return true;
      } catch (...) {
        // Gone: nothing to wait for.
      }
    }
    return false;
  }

  LostConnections lost_;
  std::mutex peersMutex_;
  std::map<std::string, std::vector<RTC::PortService_var>> peers_;
};

}  // namespace quillon
