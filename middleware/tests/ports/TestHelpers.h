#pragma once
// Creating, activating and deactivating PortsTest components in this process.
#include "PortsTestComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace qtest {

// Polls condition; the default limit is generous so that a loaded machine
// only makes a passing test slower.
inline bool waitUntil(const std::function<bool()>& condition, double seconds = 30.0)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

inline PortsTestComponent* createComponent()
{
  RTC::RTObject_impl* rtc = RTC::Manager::instance().createComponent("PortsTest");
  return dynamic_cast<PortsTestComponent*>(rtc);
}

inline RTC::ExecutionContext_ptr ownContext(RTC::RTObject_ptr comp)
{
  RTC::ExecutionContextList_var ecs = comp->get_owned_contexts();
  if (ecs->length() == 0) return RTC::ExecutionContext::_nil();
  return RTC::ExecutionContext::_duplicate(ecs[0]);
}

// Activates comp in its own context and waits until it reports ACTIVE.
inline bool activate(RTC::RTObject_ptr comp)
{
  RTC::ExecutionContext_var ec = ownContext(comp);
  if (CORBA::is_nil(ec) || ec->activate_component(comp) != RTC::RTC_OK) return false;
  return waitUntil([&] { return ec->get_component_state(comp) == RTC::ACTIVE_STATE; });
}

inline bool deactivate(RTC::RTObject_ptr comp)
{
  RTC::ExecutionContext_var ec = ownContext(comp);
  if (CORBA::is_nil(ec) || ec->deactivate_component(comp) != RTC::RTC_OK) return false;
  return waitUntil([&] { return ec->get_component_state(comp) == RTC::INACTIVE_STATE; });
}

// The connections port lists in its profile. The stand-in also counts the
// connectors behind them, which must agree.
template <class Port>
CORBA::ULong connections(Port& port)
{
  RTC::ConnectorProfileList_var listed = port.getPortRef()->get_connector_profiles();
#if QUILLON_BUNDLED_MIDDLEWARE
  EXPECT_EQ(static_cast<size_t>(listed->length()), port.connectorCount()) << port.getName();
#endif
  return listed->length();
}

// Two PortsTest components, created for each test and exited after it.
class TwoComponents : public ::testing::Test {
 protected:
  void SetUp() override
  {
    a = createComponent();
    b = createComponent();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
  }
  void TearDown() override
  {
    if (a) a->exit();
    if (b) b->exit();
  }

  PortsTestComponent* a = nullptr;
  PortsTestComponent* b = nullptr;
};

}  // namespace qtest
