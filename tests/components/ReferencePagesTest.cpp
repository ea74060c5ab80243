// Each component type's page, components/<Type>.md, lists the ports and the
// configuration parameters the type registers: a port or a parameter added
// without its row fails here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/ComponentKinds.h"
#include "runtime/MiddlewareLine.h"
#include "runtime/SpawnArgument.h"
#include "tests/components/ComponentHarness.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ReferencePage.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(ReferencePages, EveryTypesTablesListWhatItRegisters) {
  // The pages give the defaults of the profiles, which the configuration of a
  // component made by its type name alone holds on 1.1; 1.2 and 2.0 list the
  // parameters bound beyond them there too, with empty values.
  if (std::string(quillon::middlewareLine()) != "1.1") GTEST_SKIP() << "1.2 and 2.0 list bound parameters empty";
  fakehost::Scope fakeHost;
  for (const quillon::ComponentKind& kind : quillon::componentKinds()) {
    SCOPED_TRACE(kind.typeName);
    const std::string page = qtest::sourceDir() + "/components/" + kind.typeName + ".md";
    ctest::CapturedOutput quiet;
    // As its spawn makes it, and by its type name alone, where the
    // configuration holds the profile's defaults only.
    ctest::Driven spawned(quillon::kindSpawnArgument(kind, "Model", 4, 9, {"j1"}, {5}, ""));
    ctest::Driven plain(std::string(kind.typeName) + "?exec_cxt.periodic.type=SynchExtTriggerEC");
    ASSERT_TRUE(spawned.created());
    ASSERT_TRUE(plain.created());
    EXPECT_TRUE(qtest::pageListsPorts(page, qtest::registeredPorts(spawned.rtc()->getObjRef())));
    std::set<std::string> names;
    for (const auto& parameter : qtest::configurationSet(spawned.rtc()->getObjRef(), "default"))
      names.insert(parameter.first);
    EXPECT_TRUE(
        qtest::pageListsParameters(page, names, qtest::configurationSet(plain.rtc()->getObjRef(), "default")));
  }
}

// The tables are found and read as the checks above need them.
TEST(ReferencePages, TablesAreReadCellByCell) {
  qtest::TempDir dir;
  const std::string page = qtest::writeFile(dir.file("page.md"),
                                            "# T\n\n## Ports\n\ntext\n\n| port | direction |\n|---|---|\n"
                                            "| `a` | out |\n|  b  | `in` x |\n\n| c | d |\n\n## Other\n");
  const std::vector<std::vector<std::string>> rows = qtest::markdownTable(page, "## Ports");
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ((std::vector<std::string>{"a", "out"}), rows[0]);
  EXPECT_EQ((std::vector<std::string>{"b", "`in` x"}), rows[1]);
  EXPECT_TRUE(qtest::markdownTable(page, "## Missing").empty());
  EXPECT_FALSE(qtest::pageListsPorts(page, {{"a", "out", "IDL:RTC/TimedLong:1.0"}}));
  EXPECT_FALSE(qtest::pageListsParameters(page, {"x"}, {}));
}

}  // namespace
