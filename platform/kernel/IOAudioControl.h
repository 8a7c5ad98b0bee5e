// Audio controls of an engine: a value, its channel and kind, and the
// handler through which a client's change reaches the driver; the selector
// control adds its selections (value and name). A client's change is kept
// only when the handler accepts it; a change the hardware made is kept and
// told to the engine's clients (the HAL). Under the engine's command gate
// (the HAL's changes come through it).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/IOAudioTypes.h"
#include "platform/kernel/IOService.h"

class IOAudioEngine;

class IOAudioControl : public IOService {
  OSDeclareDefaultStructors(IOAudioControl)
 public:
  using IOService::init;
  typedef IOReturn (*IntValueChangeHandler)(OSObject* target, IOAudioControl* audioControl, SInt32 oldValue,
                                            SInt32 newValue);
  bool init(UInt32 type, SInt32 initialValue, UInt32 channelID, const char* channelName, UInt32 cntrlID,
            UInt32 subType, UInt32 usage);
  void setValueChangeHandler(IntValueChangeHandler handler, OSObject* target);
  // A client's change: the handler's answer (success without a handler);
  // the value is kept when it succeeds.
  IOReturn setValue(SInt32 newValue);
  IOReturn hardwareValueChanged(SInt32 newValue);
  SInt32 getIntValue() const { return fValue; }
  UInt32 getType() const { return fType; }
  UInt32 getSubType() const { return fSubType; }
  UInt32 getUsage() const { return fUsage; }
  UInt32 getControlID() const { return fControlID; }
  UInt32 getChannelID() const { return fChannelID; }
  const std::string& getChannelName() const { return fChannelName; }
  // Set when the engine takes the control (not retained).
  void setAudioEngine(IOAudioEngine* engine) { fEngine = engine; }

 private:
  UInt32 fType = 0, fSubType = 0, fUsage = 0, fControlID = 0, fChannelID = 0;
  std::string fChannelName;
  SInt32 fValue = 0;
  IntValueChangeHandler fHandler = nullptr;
  OSObject* fTarget = nullptr;  // not retained
  IOAudioEngine* fEngine = nullptr;
};

class IOAudioSelectorControl : public IOAudioControl {
  OSDeclareDefaultStructors(IOAudioSelectorControl)
 public:
  static IOAudioSelectorControl* create(SInt32 initialValue, UInt32 channelID, const char* channelName = nullptr,
                                        UInt32 cntrlID = 0, UInt32 subType = 0, UInt32 usage = 0);
  IOReturn addAvailableSelection(SInt32 selectionValue, const char* selectionDescription);
  const std::vector<std::pair<SInt32, std::string>>& Selections() const { return fSelections; }

 private:
  std::vector<std::pair<SInt32, std::string>> fSelections;
};
