/*
 * Holds a control's value and moves changes in two directions. setValue asks the driver's handler
 * first, while hardwareValueChanged skips the handler and stores at once, so a driver reporting a
 * change is not called back about it. A selector control is made through create and then filled
 * one selection at a time.
 */
#include "platform/kernel/IOAudioControl.h"

#include "platform/kernel/IOAudioEngine.h"
#include "platform/kernel/IOAudioServer.h"

bool IOAudioControl::init(UInt32 type, SInt32 initialValue, UInt32 channelID, const char* channelName,
                          UInt32 cntrlID, UInt32 subType, UInt32 usage) {
  if (!IOService::init()) return false;
  fType = type;
  fValue = initialValue;
  fChannelID = channelID;
  fChannelName = channelName != nullptr ? channelName : "";
  fControlID = cntrlID;
  fSubType = subType;
  fUsage = usage;
  return true;
}

void IOAudioControl::setValueChangeHandler(IntValueChangeHandler handler, OSObject* target) {
  fHandler = handler;
  fTarget = target;
}

IOReturn IOAudioControl::setValue(SInt32 newValue) {
  // The handler runs before fValue changes, so it is given both values, and getIntValue still
  // returns the old one during the call.
  const IOReturn result = fHandler != nullptr ? fHandler(fTarget, this, fValue, newValue) : kIOReturnSuccess;
  if (result == kIOReturnSuccess) fValue = newValue;
  return result;
}

IOReturn IOAudioControl::hardwareValueChanged(SInt32 newValue) {
  fValue = newValue;
  // A control that no engine has taken, or whose engine is gone, has nobody to tell.
  if (fEngine != nullptr) vxo::kernel::audio::detail::ControlChanged(fEngine, fSubType);
  return kIOReturnSuccess;
}

IOAudioSelectorControl* IOAudioSelectorControl::create(SInt32 initialValue, UInt32 channelID,
                                                       const char* channelName, UInt32 cntrlID, UInt32 subType,
                                                       UInt32 usage) {
  auto* c = new IOAudioSelectorControl;
  if (!c->init(kIOAudioControlTypeSelector, initialValue, channelID, channelName, cntrlID, subType, usage)) {
    c->release();
    return nullptr;
  }
  return c;
}

IOReturn IOAudioSelectorControl::addAvailableSelection(SInt32 selectionValue, const char* selectionDescription) {
  if (selectionDescription == nullptr) return kIOReturnBadArgument;
  fSelections.emplace_back(selectionValue, selectionDescription);
  return kIOReturnSuccess;
}
