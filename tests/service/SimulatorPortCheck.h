#pragma once
// What DEDIRED's port list must show, in-process or over the wire.
#include <gtest/gtest.h>

#include <rtm/RTC.h>

namespace servicetest {

// One port, "DEDIRED0.simulatorPort", providing "Simulator" of type "qlv::Simulator".
inline void expectOnlySimulatorPort(const RTC::PortServiceList& ports) {
  ASSERT_EQ(ports.length(), 1u);
  RTC::PortProfile_var port = ports[0]->get_port_profile();
  EXPECT_STREQ(port->name.in(), "DEDIRED0.simulatorPort");
  ASSERT_EQ(port->interfaces.length(), 1u);
  EXPECT_STREQ(port->interfaces[0].instance_name.in(), "Simulator");
  EXPECT_STREQ(port->interfaces[0].type_name.in(), "qlv::Simulator");
  EXPECT_EQ(port->interfaces[0].polarity, RTC::PROVIDED);
}

}  // namespace servicetest
