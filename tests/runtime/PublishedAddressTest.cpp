// What a reference publishes, whether this machine reaches it, and the words
// for either.
#include <gtest/gtest.h>

#include <rtm/RTC.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/PublishedAddress.h"
#include "tests/support/TestSupport.h"

namespace {

// Makes the ORB at the first call and shares it among the tests. The static _var keeps the
// reference, so callers borrow the pointer and must not release it.
CORBA::ORB_ptr testOrb() {
  static CORBA::ORB_var orb = [] {
    int argc = 1;
    const char* argv[] = {"published_address_test", nullptr};
    return CORBA::ORB_init(argc, const_cast<char**>(argv));
  }();
  return orb.in();
}

// The IOR omniORB makes of a corbaloc: one profile per address.
std::string iorOf(const std::string& corbaloc) {
  // Converting the text makes no call to the address, so nothing has to listen there.
  CORBA::Object_var object = testOrb()->string_to_object(corbaloc.c_str());
  CORBA::String_var ior = testOrb()->object_to_string(object.in());
  // The std::string is built from the characters before the String_var frees them.
  return ior.in();
}

TEST(PublishedAddress, DecodesEveryAddressOfAReference) {
  struct Case {
    const char* corbaloc;
    const char* endpoints;
  } cases[] = {
      {"corbaloc::198.51.100.2:40123/NameService", "198.51.100.2:40123"},
      {"corbaloc::198.51.100.2:1,:203.0.113.2:2/Key", "198.51.100.2:1, 203.0.113.2:2"},
      {"corbaloc::simulator.example:2809/NameService", "simulator.example:2809"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quillon::endpointList(quillon::publishedEndpoints(iorOf(c.corbaloc))), c.endpoints) << c.corbaloc;
}

// Damaged text must give an empty list, not the addresses decoded before the damage. The last case
// lacks a single hex digit, so its final byte is incomplete; a corbaloc is refused too, since only
// the IOR form is decoded.
TEST(PublishedAddress, TextThatIsNoReferenceGivesNoAddress) {
  const std::string ior = iorOf("corbaloc::198.51.100.2:40123/NameService");
  for (const std::string& text :
       {std::string(), std::string("IOR:"), std::string("IOR:zz00"), std::string("corbaloc::198.51.100.2:1/K"),
        ior.substr(0, ior.size() / 2), ior.substr(0, ior.size() - 1)})
    EXPECT_TRUE(quillon::publishedEndpoints(text).empty()) << text;
}

TEST(PublishedAddress, ProbeTellsAListenerFromNone) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, which lets the kernel pick a free one; getsockname() below reads
  // back which.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof(address);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const unsigned open = ntohs(address.sin_port);
  // Nobody calls accept(): the kernel completes the connection from the listen queue, which is
  // enough for Open.
  EXPECT_EQ(quillon::probeEndpoint({"127.0.0.1", open}, 2).reach, quillon::Reach::Open);
  close(listener);
  const quillon::Probe refused = quillon::probeEndpoint({"127.0.0.1", static_cast<unsigned>(qtest::freePort())}, 2);
  EXPECT_EQ(refused.reach, quillon::Reach::Refused);
  // The top-level domain .invalid is reserved and does not resolve, so this covers a failed name
  // lookup, which counts as Unreachable.
  EXPECT_EQ(quillon::probeEndpoint({"no-such-host.invalid", 1}, 2).reach, quillon::Reach::Unreachable);
}

TEST(PublishedAddress, ExplanationNamesOnlyWhatTheAddressesExplain) {
  const std::vector<quillon::Endpoint> two = {{"203.0.113.2", 40123}, {"198.51.100.2", 40123}};
  const quillon::Probe open{quillon::Reach::Open, ""};
  const quillon::Probe refused{quillon::Reach::Refused, "Connection refused"};
  const quillon::Probe unreachable{quillon::Reach::Unreachable, "Network is unreachable"};
  const quillon::Probe silent{quillon::Reach::Unreachable, "no answer within 2 s"};
  struct Case {
    // One probe for each endpoint of two, in the same order. One open address, or refusals alone,
    // leave nothing to explain. With several reasons, equal ones are said once and that of a
    // refusal is left out: refused with silent gives just "no answer within 2 s". The last case
    // has one probe for two endpoints, and that mismatch gives no words.
    std::vector<quillon::Probe> probes;
    std::string words;
  } cases[] = {
      {{unreachable, open}, ""},
      {{refused, refused}, ""},
      {{unreachable, unreachable},
       "its reference publishes 203.0.113.2:40123, 198.51.100.2:40123, which "
       "this machine cannot reach (Network is "
       "unreachable); X chooses that address"},
      {{unreachable, silent},
       "its reference publishes 203.0.113.2:40123, 198.51.100.2:40123, which "
       "this machine cannot reach (Network is "
       "unreachable; no answer within 2 s); X chooses that address"},
      {{refused, silent},
       "its reference publishes 203.0.113.2:40123, 198.51.100.2:40123, which "
       "this machine cannot reach (no answer "
       "within 2 s); X chooses that address"},
      {{unreachable}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(quillon::reachExplanation(two, c.probes, "X"), c.words);
  EXPECT_EQ(quillon::reachExplanation({}, {}, "X"), "");
}

TEST(PublishedAddress, AConnectionThatWasMadeIsNotExplained) {
  CORBA::Object_var object = testOrb()->string_to_object("corbaloc::203.0.113.2:1/K");
  // BAD_PARAM is not a connection failure, so the address is not blamed, although the reference
  // publishes one. A nil reference has no address to blame, even with TRANSIENT.
  EXPECT_EQ(quillon::explainUnreachable(object.in(), CORBA::BAD_PARAM(), "X"), "");
  EXPECT_EQ(quillon::explainUnreachable(CORBA::Object::_nil(), CORBA::TRANSIENT(), "X"), "");
  // A refused connection on loopback: the process is gone, its address is fine.
  const std::string gone = "corbaloc::127.0.0.1:" + std::to_string(qtest::freePort()) + "/K";
  CORBA::Object_var stale = testOrb()->string_to_object(gone.c_str());
  EXPECT_EQ(quillon::explainUnreachable(stale.in(), CORBA::TRANSIENT(), "X"), "");
}

// Blank values such as " " and "\t" count as unset, and an unrelated ORB argument chooses nothing.
// A host without a port, the word "all" and either spelling of the end point option each count as
// a choice.
TEST(PublishedAddress, SeveralInterfacesAreSaidOnlyWhenNothingChoseOne) {
  struct Chosen {
    const char* endpoints;
    const char* endpoint;
    const char* args;
    bool chosen;
  } chosen[] = {
      {"", "", "", false},
      {" ", "\t", "-ORBgiopMaxMsgSize 134217728", false},
      {"198.51.100.2:", "", "", true},
      {"", "all", "", true},
      {"", "", "-ORBendPoint giop:tcp:198.51.100.2:", true},
      {"", "", "-ORBendpoint giop:tcp::", true},
  };
  for (const Chosen& c : chosen)
    EXPECT_EQ(quillon::endpointsChosen(c.endpoints, c.endpoint, c.args), c.chosen)
        << c.endpoints << c.endpoint << c.args;

  const std::vector<quillon::Endpoint> published = {{"203.0.113.2", 40123}};
  const std::vector<std::string> two = {"eth0 203.0.113.2", "eth1 198.51.100.2"};
  // One interface leaves nothing to choose, and a choice already made silences the line even with
  // two. Only two interfaces without a choice give the text, which lists both interfaces but only
  // the address really published.
  EXPECT_EQ(quillon::severalInterfacesLine({"eth0 203.0.113.2"}, false, published), "");
  EXPECT_EQ(quillon::severalInterfacesLine(two, true, published), "");
  EXPECT_EQ(quillon::severalInterfacesLine(two, false, published),
            "this machine has several network interfaces (eth0 203.0.113.2, "
            "eth1 198.51.100.2) and corba.endpoints "
            "is not set: the components publish 203.0.113.2:40123; peers that "
            "cannot reach that address cannot "
            "reach them (set corba.endpoints to the address they reach)");
}

}  // namespace
