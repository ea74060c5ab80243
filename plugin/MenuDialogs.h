#pragma once
// The module menu and the two input dialogs that end in a spawn.
//
// States: idle (both dialog handles -1) -> name asked (menu choice) ->
// argument asked (name confirmed) -> idle (argument confirmed, spawn called).
// A menu choice in any state opens a fresh name dialog; while a name dialog
// is held, an older argument dialog is not asked.
#include <array>
#include <string>

#include "base/ComponentKinds.h"

namespace quillon {

// A spawn function: object name and createComponent argument; 0 or -1.
typedef int (*SpawnFunction)(const std::string& objectName, const std::string& argument);

// One item per component kind, in the table's order.
constexpr int menuItemCount = static_cast<int>(componentKindCount);

class MenuDialogs {
 public:
  // spawns[i] is called for the item of componentKinds()[i].
  explicit MenuDialogs(const std::array<SpawnFunction, menuItemCount>& spawns);

  // Adds the items not added yet to the host's module menu and stores their
  // handles; true once every item is in. A host that refuses an item now
  // (one called on its UI thread at start) gets it again at the next call.
  bool addMenuItems();
  // Host message 292.
  void menuItemSelected(int itemHandle);
  // Host message 293.
  void refreshDialogs();

  int itemHandle(int index) const { return itemHandles_[index]; }
  int nameDialog() const { return nameDialog_; }
  int argumentDialog() const { return argumentDialog_; }
  const std::string& modelName() const { return modelName_; }
  const std::string& argument() const { return argument_; }

 private:
  // Reads a confirmed dialog's input and hands the host buffer back.
  static std::string takeDialogInput(int dialog);

  std::array<SpawnFunction, menuItemCount> spawns_;
  std::array<int, menuItemCount> itemHandles_;
  std::array<bool, menuItemCount> added_;
  int nameDialog_ = -1;
  int argumentDialog_ = -1;
  SpawnFunction chosenSpawn_ = nullptr;
  std::string modelName_;
  std::string argument_;
};

}  // namespace quillon
