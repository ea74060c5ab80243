/*
 * Makes input ports for a fixed table of data types. makeInlet looks up the repository id and
 * calls that row's factory, which builds a TypedInlet for the type. The caller then polls through
 * the SampleInlet interface, and the visit overload picked at compile time tells the visitor which
 * type it gets.
 */
#include "tools/SampleInlet.h"

#include <rtm/RTC.h>

namespace quillon {
namespace {

template <class T>
class TypedInlet : public SampleInlet {
 public:
  explicit TypedInlet(const std::string& name) : name_(name), in_(name_.c_str(), value_) {}
  RTC::InPortBase& port() override { return in_; }
  int readNew(SampleVisitor& visitor, long most) override {
    int n = 0;
    // The limit is tested first, so a most of 0 or less reads nothing.
    while (n < most && in_.isNew()) {
      in_.read();
      read_ = true;
      visitor.visit(value_);
      ++n;
    }
    return n;
  }
  bool revisit(SampleVisitor& visitor) override {
    // value_ still holds what the last read left there; read_ keeps a value that was never
    // received from being shown.
    if (read_) visitor.visit(value_);
    return read_;
  }

 private:
  std::string name_;
  // Must stay declared before in_: members are initialised in declaration order, and in_ is built
  // on value_, which its reads fill.
  T value_;
  RTC::InPort<T> in_;
  bool read_ = false;
};

template <class T>
std::unique_ptr<SampleInlet> make(const std::string& name) {
  return std::unique_ptr<SampleInlet>(new TypedInlet<T>(name));
}

struct KnownType {
  const char* repositoryId;
  std::unique_ptr<SampleInlet> (*make)(const std::string&);
};

const KnownType kTypes[] = {
    {"IDL:RTC/TimedPose3D:1.0", make<RTC::TimedPose3D>},
    {"IDL:RTC/TimedAcceleration3D:1.0", make<RTC::TimedAcceleration3D>},
    {"IDL:RTC/TimedAngularVelocity3D:1.0", make<RTC::TimedAngularVelocity3D>},
    {"IDL:RTC/TimedDoubleSeq:1.0", make<RTC::TimedDoubleSeq>},
    {"IDL:RTC/CameraImage:1.0", make<RTC::CameraImage>},
    {"IDL:RTC/PointCloud:1.0", make<RTC::PointCloud>},
    {"IDL:RTC/RangeData:1.0", make<RTC::RangeData>},
};

const KnownType* find(const std::string& dataType) {
  for (const KnownType& type : kTypes)
    if (dataType == type.repositoryId) return &type;
  return nullptr;
}

}  // namespace

bool inletTypeKnown(const std::string& dataType) { return find(dataType) != nullptr; }

std::unique_ptr<SampleInlet> makeInlet(const std::string& dataType, const std::string& portName) {
  const KnownType* type = find(dataType);
  return type ? type->make(portName) : nullptr;
}

}  // namespace quillon
