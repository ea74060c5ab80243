#include "plugin/MenuDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/HostApi.h"
#include "tests/support/FakeHost.h"

namespace {

// One recorded spawn; item is the slot in the spawn table that was called, not a menu handle.
struct SpawnCall {
  int item;
  std::string name;
  std::string argument;
};
// Global because the recording functions are free functions with no object to write to; SetUp
// empties it so tests don't see each other's calls.
std::vector<SpawnCall> spawnCalls;

// The slot number is a template argument, so each instantiation is a separate function that knows
// its place, and a record shows which slot was chosen.
template <int Item>
int recordSpawn(const std::string& name, const std::string& argument) {
  spawnCalls.push_back({Item, name, argument});
  return 0;
}

// The position must equal the template argument, or the item numbers checked in the tests would
// lose their meaning.
const std::array<quillon::SpawnFunction, quillon::menuItemCount> recordingSpawns = {
    {recordSpawn<0>, recordSpawn<1>, recordSpawn<2>, recordSpawn<3>, recordSpawn<4>, recordSpawn<5>,
     recordSpawn<6>}};

class MenuDialogsTest : public ::testing::Test {
 protected:
  // The log is cleared after the items are added, so call lists compared in the tests begin with
  // the test's own actions.
  void SetUp() override {
    spawnCalls.clear();
    dialogs.addMenuItems();
    fakehost::state().calls.clear();
  }
  // Applies to all tests of this fixture: each input buffer the fake handed out must have been
  // released by the end.
  void TearDown() override { EXPECT_TRUE(fakehost::state().outstanding.empty()); }

  // Confirms the dialog with the given input.
  void confirm(int dialog, const std::string& input) {
    // Only prepares the answer. Nothing moves until the next refresh() asks the host for it.
    fakehost::state().dialogResults[dialog] = 1;
    fakehost::state().dialogInputs[dialog] = input;
  }

  // Captures just the output of this one step, so an empty string means that the step printed
  // nothing.
  std::string refresh() {
    ::testing::internal::CaptureStdout();
    dialogs.refreshDialogs();
    return ::testing::internal::GetCapturedStdout();
  }
  // Takes the item's index and goes through the handle the host assigned, as a real menu event
  // would.
  std::string select(int item) {
    ::testing::internal::CaptureStdout();
    dialogs.menuItemSelected(dialogs.itemHandle(item));
    return ::testing::internal::GetCapturedStdout();
  }

  // Members are built in declaration order and destroyed in reverse, so the fake is there before
  // the dialogs object and outlasts it.
  fakehost::Scope fakeHost;
  quillon::MenuDialogs dialogs{recordingSpawns};
};

TEST(MenuItems, AddsSevenLabelledItemsUnderTheHeading) {
  // Sets up its own host instead of using the fixture, whose SetUp would have cleared the very
  // calls compared here.
  fakehost::Scope fakeHost;
  quillon::MenuDialogs dialogs(recordingSpawns);
  dialogs.addMenuItems();
  const char* labels[] = {"Add Robot RTC", "Add Range RTC",  "Add Camera RTC", "Add Acceleration RTC",
                          "Add Gyro RTC",  "Add Depth RTC",  "Add Object RTC"};
  // Must stop the test on failure, since the loop below indexes the seven labels up to
  // menuItemCount.
  ASSERT_EQ(quillon::menuItemCount, 7);
  std::vector<std::string> expected;
  for (int i = 0; i < quillon::menuItemCount; ++i) {
    expected.push_back("simAddModuleMenuEntry Pelluna 1");
    expected.push_back("simSetModuleMenuItemState " + std::to_string(40 + i) + " 1 " + labels[i]);
    EXPECT_EQ(dialogs.itemHandle(i), 40 + i);
  }
  EXPECT_EQ(fakehost::callTexts(), expected);
}

// A host that refuses menu entries now (a 4.6 host asked on its UI thread at
// start) gets them at the next call; an item not added matches no handle.
int refusedMenuEntry(const char*, int, int*) { return -1; }

TEST(MenuItems, ItemsTheHostRefusedAreAddedAtTheNextCall) {
  fakehost::Scope fakeHost;
  quillon::MenuDialogs dialogs(recordingSpawns);
  simAddModuleMenuEntry_t host = simAddModuleMenuEntry;
  simAddModuleMenuEntry = refusedMenuEntry;
  EXPECT_FALSE(dialogs.addMenuItems());
  simAddModuleMenuEntry = host;
  ::testing::internal::CaptureStdout();
  dialogs.menuItemSelected(0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(dialogs.nameDialog(), -1);
  EXPECT_TRUE(dialogs.addMenuItems());
  EXPECT_EQ(dialogs.itemHandle(6), 46);
  EXPECT_EQ(fakehost::state().calls.size(), 14u);
  EXPECT_TRUE(dialogs.addMenuItems());  // nothing is added twice
  EXPECT_EQ(fakehost::state().calls.size(), 14u);
}

struct ItemCase {
  int item;
  const char* line;
  const char* title;
  const char* text;
};

TEST_F(MenuDialogsTest, EveryItemAsksNameThenArgumentAndSpawnsItsKind) {
  const ItemCase cases[] = {
      {0, "Robot Menu Selected\n", "Input Robot Item", "Input Robot Model Name"},
      {1, "Range Menu Selected\n", "Input Item", "Input Range Model Name"},
      {2, "Camera Menu Selected\n", "Input Item", "Input Vision Sensor Model Name"},
      {3, "Acceleration Menu Selected\n", "Input Item", "Input Accel Sensor Model Name"},
      {4, "Gyro Menu Selected\n", "Input Item", "Input Gyro Model Name"},
      {5, "Depth Menu Selected\n", "Input Item", "Input Depth Model Name"},
      {6, "Object Menu Selected\n", "Input Item", "Input Object Model Name"},
  };
  // All rounds share one dialogs object, so each also shows that a finished sequence leaves
  // nothing behind that disturbs the next.
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.line);
    spawnCalls.clear();
    fakehost::state().calls.clear();
    EXPECT_EQ(select(c.item), c.line);
    int nameDialog = dialogs.nameDialog();
    // 0 counts as a valid dialog handle; -1 means that none is held.
    ASSERT_GE(nameDialog, 0);
    EXPECT_EQ(fakehost::callTexts(),
              std::vector<std::string>{"simDisplayDialog " + std::string(c.title) + "|" + c.text + "|1||000 -> " +
                                       std::to_string(nameDialog)});

    confirm(nameDialog, "model" + std::to_string(c.item));
    // One refresh does two things: it takes the name from the confirmed dialog and opens the
    // argument dialog. The spawn has to wait for a second confirmation.
    EXPECT_EQ(refresh(), "Model Name is model" + std::to_string(c.item) + "\n");
    EXPECT_EQ(dialogs.nameDialog(), -1);
    int argumentDialog = dialogs.argumentDialog();
    ASSERT_GE(argumentDialog, 0);
    EXPECT_EQ(fakehost::callsStartingWith("simDisplayDialog Input Argument").back(),
              "simDisplayDialog Input Argument of RTC|Input Argument of createComponent method|1||000 -> " +
                  std::to_string(argumentDialog));
    EXPECT_TRUE(spawnCalls.empty());

    confirm(argumentDialog, "conf.default.x=1");
    EXPECT_EQ(refresh(), "createComponent Argument is conf.default.x=1\n");
    EXPECT_EQ(dialogs.argumentDialog(), -1);
    ASSERT_EQ(spawnCalls.size(), 1u);
    EXPECT_EQ(spawnCalls[0].item, c.item);
    EXPECT_EQ(spawnCalls[0].name, "model" + std::to_string(c.item));
    EXPECT_EQ(spawnCalls[0].argument, "conf.default.x=1");
    // Name and argument stay readable after the spawn, though both dialog handles are back to -1.
    EXPECT_EQ(dialogs.modelName(), "model" + std::to_string(c.item));
    EXPECT_EQ(dialogs.argument(), "conf.default.x=1");
  }
}

TEST_F(MenuDialogsTest, OpenOrCancelledDialogIsAskedAgainAndNothingHappens) {
  select(2);
  int nameDialog = dialogs.nameDialog();
  EXPECT_EQ(refresh(), "");
  // A cancelled dialog is treated like an open one: its handle is kept and asked again on each
  // refresh. The three refreshes so far and below thus make three result queries and no input
  // query.
  fakehost::state().dialogResults[nameDialog] = 2;
  EXPECT_EQ(refresh(), "");
  EXPECT_EQ(refresh(), "");
  EXPECT_EQ(dialogs.nameDialog(), nameDialog);
  EXPECT_EQ(dialogs.argumentDialog(), -1);
  EXPECT_EQ(fakehost::callsStartingWith("simGetDialogResult").size(), 3u);
  EXPECT_TRUE(fakehost::callsStartingWith("simGetDialogInput").empty());

  // The next menu choice starts afresh.
  EXPECT_EQ(select(5), "Depth Menu Selected\n");
  EXPECT_NE(dialogs.nameDialog(), nameDialog);
  confirm(dialogs.nameDialog(), "d");
  refresh();
  int argumentDialog = dialogs.argumentDialog();
  // The same holds in the second stage: a cancelled argument dialog stays held and nothing is
  // spawned.
  fakehost::state().dialogResults[argumentDialog] = 2;
  EXPECT_EQ(refresh(), "");
  EXPECT_EQ(dialogs.argumentDialog(), argumentDialog);
  EXPECT_TRUE(spawnCalls.empty());
}

TEST_F(MenuDialogsTest, MenuChoiceDuringArgumentDialogReplacesTheNameDialog) {
  select(2);
  confirm(dialogs.nameDialog(), "cam1");
  refresh();
  int oldArgumentDialog = dialogs.argumentDialog();
  // The old argument dialog is confirmed before the new choice, so if refresh still looked at it,
  // "stale" would show up as a spawn.
  confirm(oldArgumentDialog, "stale");

  select(0);
  int nameDialog = dialogs.nameDialog();
  fakehost::state().calls.clear();
  EXPECT_EQ(refresh(), "");
  // Only the new name dialog is asked while it is held.
  EXPECT_EQ(fakehost::callTexts(), std::vector<std::string>{"simGetDialogResult " + std::to_string(nameDialog)});
  EXPECT_TRUE(spawnCalls.empty());

  confirm(nameDialog, "robot");
  EXPECT_EQ(refresh(), "Model Name is robot\n");
  int argumentDialog = dialogs.argumentDialog();
  EXPECT_NE(argumentDialog, oldArgumentDialog);
  // An empty argument is accepted and still leads to a spawn.
  confirm(argumentDialog, "");
  EXPECT_EQ(refresh(), "createComponent Argument is \n");
  ASSERT_EQ(spawnCalls.size(), 1u);
  // The item comes from the latest choice, 0, and not from item 2, which opened the abandoned
  // sequence.
  EXPECT_EQ(spawnCalls[0].item, 0);
  EXPECT_EQ(spawnCalls[0].name, "robot");
  EXPECT_EQ(spawnCalls[0].argument, "");
}

TEST_F(MenuDialogsTest, UnknownItemAndIdleRefreshDoNothing) {
  ::testing::internal::CaptureStdout();
  // This number matches none of the handles given to the items, so the choice must be ignored
  // without a host call or output.
  dialogs.menuItemSelected(12345);
  dialogs.refreshDialogs();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(fakehost::state().calls.empty());
  EXPECT_EQ(dialogs.nameDialog(), -1);
  EXPECT_EQ(dialogs.argumentDialog(), -1);
}

TEST_F(MenuDialogsTest, InputBuffersAreReleasedAndMissingInputReadsEmpty) {
  select(6);
  int nameDialog = dialogs.nameDialog();
  fakehost::state().dialogResults[nameDialog] = 1;  // confirmed, but the host gives no input
  EXPECT_EQ(refresh(), "Model Name is \n");
  // A null input leaves no buffer to give back, yet the sequence still moves on to the argument
  // dialog with an empty name.
  EXPECT_TRUE(fakehost::callsStartingWith("simReleaseBuffer").empty());
  confirm(dialogs.argumentDialog(), "a=b");
  refresh();
  // The single release belongs to the argument "a=b", the only input the host handed out in this
  // test.
  EXPECT_EQ(fakehost::callsStartingWith("simReleaseBuffer").size(), 1u);
  ASSERT_EQ(spawnCalls.size(), 1u);
  EXPECT_EQ(spawnCalls[0].name, "");
}

}  // namespace
