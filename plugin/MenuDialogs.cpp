#include "plugin/MenuDialogs.h"

#include "base/HostApi.h"
#include "base/Output.h"

namespace quillon {

namespace {
const char* const menuHeading = "Pelluna";
const int inputDialogStyle = 1;
const int dialogConfirmed = 1;
}  // namespace

const std::array<MenuItem, menuItemCount>& menuItems() {
  static const std::array<MenuItem, menuItemCount> items = {{
      {"Add Robot RTC", "Robot Menu Selected", "Input Robot Item", "Input Robot Model Name"},
      {"Add Range RTC", "Range Menu Selected", "Input Item", "Input Range Model Name"},
      {"Add Camera RTC", "Camera Menu Selected", "Input Item", "Input Vision Sensor Model Name"},
      {"Add Acceleration RTC", "Acceleration Menu Selected", "Input Item",
       "Input Accel Sensor Model Name"},
      {"Add Gyro RTC", "Gyro Menu Selected", "Input Item", "Input Gyro Model Name"},
      {"Add Depth RTC", "Depth Menu Selected", "Input Item", "Input Depth Model Name"},
      {"Add Object RTC", "Object Menu Selected", "Input Item", "Input Object Model Name"},
  }};
  return items;
}

MenuDialogs::MenuDialogs(const std::array<SpawnFunction, menuItemCount>& spawns)
    : spawns_(spawns) {
  itemHandles_.fill(0);
}

void MenuDialogs::addMenuItems() {
  for (int i = 0; i < menuItemCount; ++i) {
    int handle = 0;
    simAddModuleMenuEntry(menuHeading, 1, &handle);
    simSetModuleMenuItemState(handle, 1, menuItems()[i].label);
    itemHandles_[i] = handle;
  }
}

void MenuDialogs::menuItemSelected(int itemHandle) {
  for (int i = 0; i < menuItemCount; ++i) {
    if (itemHandles_[i] != itemHandle) continue;
    const MenuItem& item = menuItems()[i];
    printLine(item.selectedLine);
    chosenSpawn_ = spawns_[i];
    nameDialog_ = simDisplayDialog(item.dialogTitle, item.dialogText, inputDialogStyle, "",
                                   nullptr, nullptr, nullptr);
    return;
  }
}

void MenuDialogs::refreshDialogs() {
  if (nameDialog_ >= 0) {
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
    argumentDialog_ = -1;
    if (chosenSpawn_ != nullptr) chosenSpawn_(modelName_, argument_);
  }
}

std::string MenuDialogs::takeDialogInput(int dialog) {
  char* input = simGetDialogInput(dialog);
  if (input == nullptr) return std::string();
  std::string text(input);
  simReleaseBuffer(input);
  return text;
}

}  // namespace quillon
