/*
 * Leads the user from a menu entry through two host dialogs to a spawn call. Nothing here waits
 * for an answer: each refresh polls one open dialog and returns, so the handles, the chosen
 * function and the texts are kept in members between host messages.
 */
#include "plugin/MenuDialogs.h"

#include "base/HostApi.h"
#include "base/Output.h"

namespace quillon {

namespace {
const char* const menuHeading = "Pelluna";
const int inputDialogStyle = 1;
const int dialogConfirmed = 1;
}  // namespace

MenuDialogs::MenuDialogs(const std::array<SpawnFunction, menuItemCount>& spawns)
    : spawns_(spawns) {
  itemHandles_.fill(0);
  added_.fill(false);
}

bool MenuDialogs::addMenuItems() {
  bool all = true;
  for (int i = 0; i < menuItemCount; ++i) {
    // Skipping entries already in makes repeated calls safe: only refused ones are tried again.
    if (added_[i]) continue;
    int handle = 0;
    if (simAddModuleMenuEntry(menuHeading, 1, &handle) < 0) {
      all = false;
      continue;
    }
    simSetModuleMenuItemState(handle, 1, componentKinds()[i].menu.label);
    itemHandles_[i] = handle;
    added_[i] = true;
  }
  return all;
}

void MenuDialogs::menuItemSelected(int itemHandle) {
  for (int i = 0; i < menuItemCount; ++i) {
    // A refused item still holds handle 0, so the flag is checked before its handle may match.
    if (!added_[i] || itemHandles_[i] != itemHandle) continue;
    const MenuItem& item = componentKinds()[i].menu;
    printLine(item.selectedLine);
    chosenSpawn_ = spawns_[i];
    nameDialog_ = simDisplayDialog(item.dialogTitle, item.dialogText, inputDialogStyle, "",
                                   nullptr, nullptr, nullptr);
    return;
  }
}

void MenuDialogs::refreshDialogs() {
  if (nameDialog_ >= 0) {
    // Any other result keeps the handle, so the same dialog is polled again at the next refresh.
    if (simGetDialogResult(nameDialog_) != dialogConfirmed) return;
    modelName_ = takeDialogInput(nameDialog_);
    printLine("Model Name is " + modelName_);
    argumentDialog_ = simDisplayDialog("Input Argument of RTC", "Input Argument of createComponent method",
                                       inputDialogStyle, "", nullptr, nullptr, nullptr);
    nameDialog_ = -1;
  } else if (argumentDialog_ >= 0) {
    if (simGetDialogResult(argumentDialog_) != dialogConfirmed) return;
    argument_ = takeDialogInput(argumentDialog_);
    printLine("createComponent Argument is " + argument_);
    // Cleared before the spawn, so a spawn that throws does not get this dialog read again.
    argumentDialog_ = -1;
    if (chosenSpawn_ != nullptr) chosenSpawn_(modelName_, argument_);
  }
}

std::string MenuDialogs::takeDialogInput(int dialog) {
  char* input = simGetDialogInput(dialog);
  if (input == nullptr) return std::string();
  // Copied first, because the buffer is gone once released.
  std::string text(input);
  simReleaseBuffer(input);
  return text;
}

}  // namespace quillon
