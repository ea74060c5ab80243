// CorbaNaming against a real omniNames on loopback, and CorbaConsumer holders.
#include <rtm/RTC.h>
#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaNaming.h>

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

CORBA::ORB_ptr orb() {
  static CORBA::ORB_var instance = [] {
    int argc = 3;
    const char* args[] = {"test_mw_naming", "-ORBendPoint", "giop:tcp:127.0.0.1:", nullptr};
    return CORBA::ORB_init(argc, const_cast<char**>(args));
  }();
  return instance.in();
}

// omniNames accepts connections a moment before its root context exists
// (OBJECT_NOT_EXIST meanwhile), so a fresh server is retried for a while.
std::unique_ptr<RTC::CorbaNaming> connect(const std::string& address) {
  for (int attempt = 0;; ++attempt) {
    try {
      return std::unique_ptr<RTC::CorbaNaming>(new RTC::CorbaNaming(orb(), address.c_str()));
    } catch (std::bad_alloc&) {
      if (attempt == 100) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

struct NameCase {
  const char* text;
  std::vector<std::pair<std::string, std::string>> components;
};

TEST(CorbaNamingToName, ParsingTable) {
  RTC::CorbaNaming naming(CORBA::ORB::_duplicate(orb()));
  const NameCase cases[] = {
    {"myhost.host_cxt/Comp0.rtc", {{"myhost", "host_cxt"}, {"Comp0", "rtc"}}},
    {"pc.lab.host_cxt/X.rtc", {{"pc.lab", "host_cxt"}, {"X", "rtc"}}},
    {"/a.b/c", {{"a", "b"}, {"c", ""}}},
    {"a//b", {{"a", ""}, {"b", ""}}},
    {"a/", {{"a", ""}, {"", ""}}},
    {"a\\/b.k/c", {{"a\\/b", "k"}, {"c", ""}}},
    {"noext", {{"noext", ""}}},
    {"trailing.", {{"trailing", ""}}},
    {".kindonly", {{"", "kindonly"}}},
  };
  for (const NameCase& c : cases) {
    CosNaming::Name name = naming.toName(c.text);
    std::vector<std::pair<std::string, std::string>> got;
    for (CORBA::ULong i = 0; i < name.length(); ++i) {
      got.emplace_back(static_cast<const char*>(name[i].id),
                       static_cast<const char*>(name[i].kind));
    }
    EXPECT_EQ(got, c.components) << c.text;
  }
  EXPECT_THROW(naming.toName(""), RTC::CorbaNaming::InvalidName);
  EXPECT_THROW(naming.toName(nullptr), RTC::CorbaNaming::InvalidName);

  CORBA::String_var text = naming.toString(naming.toName("h.host_cxt/C0.rtc/plain"));
  EXPECT_STREQ(text.in(), "h.host_cxt/C0.rtc/plain");
  CosNaming::Name sub = naming.subName(naming.toName("a/b/c/d"), 1, 2);
  ASSERT_EQ(sub.length(), 2u);
  EXPECT_STREQ(sub[0].id, "b");
  EXPECT_STREQ(sub[1].id, "c");
}

TEST(CorbaNamingServer, UnreachableServerThrowsBadAlloc) {
  const std::string address = "127.0.0.1:" + std::to_string(qtest::freePort());
  EXPECT_THROW(RTC::CorbaNaming(orb(), address.c_str()), std::bad_alloc);
  // init() lets the CORBA exception through instead.
  RTC::CorbaNaming naming(CORBA::ORB::_duplicate(orb()));
  EXPECT_THROW(naming.init(address.c_str()), CORBA::SystemException);
  EXPECT_FALSE(naming.isAlive());
}

class CorbaNamingTest : public ::testing::Test {
 protected:
  qtest::NameServer server;
  std::unique_ptr<RTC::CorbaNaming> naming;

  void SetUp() override {
    naming = connect(server.address());
  }
  // A naming context serves as an object to bind: it needs no servant here.
  CORBA::Object_ptr newObject() { return naming->newContext(); }
  // The context bound as name; nil if it is none.
  CosNaming::NamingContext_var contextAt(const char* name) {
    CORBA::Object_var obj = naming->resolve(name);
    return CosNaming::NamingContext::_narrow(obj);
  }
};

TEST_F(CorbaNamingTest, RebindByStringCreatesContextsAndReplaces) {
  EXPECT_EQ(std::string(naming->getNameServer()),
            "corbaloc::" + server.address() + "/NameService");
  EXPECT_TRUE(naming->isAlive());
  CORBA::Object_var first = newObject();
  naming->rebindByString("pc.lab.host_cxt/Comp0.rtc", first);
  CORBA::Object_var found = naming->resolve("pc.lab.host_cxt/Comp0.rtc");
  EXPECT_TRUE(found->_is_equivalent(first));

  CosNaming::Name hostName;
  hostName.length(1);
  hostName[0].id = CORBA::string_dup("pc.lab");
  hostName[0].kind = CORBA::string_dup("host_cxt");
  EXPECT_TRUE(naming->isNamingContext(hostName));

  CORBA::Object_var second = newObject();
  naming->rebindByString("pc.lab.host_cxt/Comp0.rtc", second);
  found = naming->resolve("pc.lab.host_cxt/Comp0.rtc");
  EXPECT_TRUE(found->_is_equivalent(second));
  EXPECT_FALSE(found->_is_equivalent(first));

  // One existing and one missing intermediate context.
  naming->rebindByString("pc.lab.host_cxt/group.cxt/Comp1.rtc", first);
  found = naming->resolve("pc.lab.host_cxt/group.cxt/Comp1.rtc");
  EXPECT_TRUE(found->_is_equivalent(first));
}

// Unbound and empty names are told apart. Where a name is missing or taken,
// only the failure and what stays bound are checked: which exception the
// client raises there is its own business.
TEST_F(CorbaNamingTest, ErrorsForMissingAndExistingNames) {
  EXPECT_THROW(CORBA::Object_var o = naming->resolve("nobody.host_cxt/none.rtc"),
               RTC::CorbaNaming::NotFound);
  EXPECT_THROW(CORBA::Object_var o = naming->resolve(""), RTC::CorbaNaming::InvalidName);

  CORBA::Object_var obj = newObject();
  EXPECT_THROW(naming->rebindByString("missing.host_cxt/C.rtc", obj, false), CORBA::Exception);
  EXPECT_THROW(CORBA::Object_var o = naming->resolve("missing.host_cxt"), RTC::CorbaNaming::NotFound);

  // A forced bind binds the missing context on the way as a plain object
  // (1.1.2's bindRecursive), so the compound name does not resolve from the
  // root; the object is found inside that context.
  naming->bindByString("plain.host_cxt/C.rtc", obj);
  EXPECT_THROW(CORBA::Object_var o = naming->resolve("plain.host_cxt/C.rtc"), RTC::CorbaNaming::NotFound);
  CosNaming::NamingContext_var plain = contextAt("plain.host_cxt");
  ASSERT_FALSE(CORBA::is_nil(plain));
  CORBA::Object_var inside = plain->resolve(naming->toName("C.rtc"));
  EXPECT_TRUE(inside->_is_equivalent(obj));

  CosNaming::NamingContext_var h = naming->bindNewContext("h.host_cxt");
  ASSERT_FALSE(CORBA::is_nil(h));
  naming->bindByString("h.host_cxt/C.rtc", obj);
  CORBA::Object_var other = newObject();
  EXPECT_THROW(naming->bindByString("h.host_cxt/C.rtc", other), CORBA::Exception);
  CORBA::Object_var kept = naming->resolve("h.host_cxt/C.rtc");
  EXPECT_TRUE(kept->_is_equivalent(obj));

  naming->unbind("h.host_cxt/C.rtc");
  EXPECT_THROW(CORBA::Object_var o = naming->resolve("h.host_cxt/C.rtc"),
               RTC::CorbaNaming::NotFound);
  EXPECT_THROW(naming->unbind("h.host_cxt/C.rtc"), CORBA::Exception);
}

// A context made in one step comes back; one that needed intermediate
// contexts on the way is bound all the same, but nil comes back, and as the
// intermediates are bound as plain objects (1.1.2's bindRecursive), its
// compound name does not resolve; a forced rebind through them still works.
TEST_F(CorbaNamingTest, ListAndNewContexts) {
  struct Case {
    const char* name;
    bool returned;
  };
  const Case cases[] = {{"top.a", true}, {"deep.a/deeper.b", false}};
  for (const Case& c : cases) {
    CosNaming::NamingContext_var made = naming->bindNewContext(c.name);
    EXPECT_EQ(c.returned, !CORBA::is_nil(made)) << c.name;
    if (!c.returned) {
      EXPECT_THROW(CORBA::Object_var o = naming->resolve(c.name), RTC::CorbaNaming::NotFound) << c.name;
      continue;
    }
    CosNaming::NamingContext_var boundCxt = contextAt(c.name);
    ASSERT_FALSE(CORBA::is_nil(boundCxt)) << c.name;
    EXPECT_TRUE(boundCxt->_is_equivalent(made)) << c.name;
  }
  CORBA::Object_var obj = newObject();
  naming->rebindByString("deep.a/leaf.rtc", obj);
  CosNaming::NamingContext_var deepCxt = contextAt("deep.a");
  ASSERT_FALSE(CORBA::is_nil(deepCxt));
  CosNaming::BindingList_var bl;
  CosNaming::BindingIterator_var bi;
  naming->list(deepCxt, 10, bl, bi);
  std::vector<std::string> names;
  for (CORBA::ULong i = 0; i < bl->length(); ++i) {
    names.push_back(std::string(bl[i].binding_name[0].id) + "." +
                    static_cast<const char*>(bl[i].binding_name[0].kind));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"deeper.b", "leaf.rtc"}));
}

// Only what a name is bound to counts: a context, bound as a context or as
// an object, is one; an iterator the server hands out is not.
TEST_F(CorbaNamingTest, IsNamingContextLooksAtTheBoundObject) {
  CORBA::Object_var context = newObject();
  naming->rebindByString("group.cxt/a.rtc", context);
  naming->rebindByString("group.cxt/b.rtc", context);
  CosNaming::NamingContext_var groupCxt = contextAt("group.cxt");
  ASSERT_FALSE(CORBA::is_nil(groupCxt));
  CosNaming::BindingList_var bl;
  CosNaming::BindingIterator_var bi;
  naming->list(groupCxt, 1, bl, bi);
  ASSERT_FALSE(CORBA::is_nil(bi));
  naming->rebindByString("iterator.obj", bi);

  const std::pair<const char*, bool> cases[] = {
    {"group.cxt", true}, {"group.cxt/a.rtc", true}, {"iterator.obj", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.second, naming->isNamingContext(naming->toName(c.first))) << c.first;
  }
  bi->destroy();
}

TEST_F(CorbaNamingTest, ServerGoneMeansNotAlive) {
  std::unique_ptr<qtest::NameServer> other(new qtest::NameServer);
  std::unique_ptr<RTC::CorbaNaming> client = connect(other->address());
  EXPECT_TRUE(client->isAlive());
  other.reset();
  EXPECT_FALSE(client->isAlive());
}

TEST_F(CorbaNamingTest, ConsumersNarrowOrRelease) {
  RTC::CorbaConsumerBase base;
  EXPECT_FALSE(base.setObject(CORBA::Object::_nil()));
  EXPECT_TRUE(CORBA::is_nil(base.getObject()));

  CORBA::Object_var obj = newObject();
  RTC::CorbaConsumer<CosNaming::NamingContext> good;
  EXPECT_TRUE(CORBA::is_nil(good._ptr()));
  EXPECT_TRUE(good.setObject(obj));
  ASSERT_FALSE(CORBA::is_nil(good._ptr()));
  EXPECT_TRUE(good->_is_equivalent(obj));
  RTC::CorbaConsumer<CosNaming::NamingContext> copy(good);
  EXPECT_TRUE(copy._ptr()->_is_equivalent(obj));
  good.releaseObject();
  EXPECT_TRUE(CORBA::is_nil(good._ptr()));
  EXPECT_FALSE(CORBA::is_nil(copy._ptr()));

  // A context is not an RTObject: the narrow fails and the old object goes.
  RTC::CorbaConsumer<RTC::RTObject> wrong;
  EXPECT_FALSE(wrong.setObject(obj));
  EXPECT_TRUE(CORBA::is_nil(wrong._ptr()));
  EXPECT_TRUE(CORBA::is_nil(wrong.getObject()));
  EXPECT_FALSE(copy.setObject(CORBA::Object::_nil()));
  EXPECT_TRUE(CORBA::is_nil(copy._ptr()));
}

}  // namespace
