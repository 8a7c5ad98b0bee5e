// The mixer's menu commands: seven application-level command handlers that
// the main mixer window makes and owns (add strip, add bus, delete the
// selected strips, colour and width of the selected strips, add several
// strips, configure the mixer, clear/save/load mixer configurations), and
// the two add sheets of the interface file "MixerPaneSheets". A handler
// answers eventNotHandledErr for every code that is not its own, so the
// command travels on; none changes the enabled state of its menu items.
// Main thread only.
#pragma once

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXNibControl.h"
#include "framework/KDXSheet.h"

class KDXMixerPaneWindow;

// The add-bus sheet's last choices during this run (not stored).
extern SInt32 gDefaultBusWidth;  // a VXOPathConfigurationType; stereo at start
extern SInt32 gDefaultBusMode;   // a VXOMixerBusMode; 0 at start

// The most strips the add-multiple sheet makes in one step.
constexpr long kMaxStripsAddedAtOnce = 128;

class KDXMixerCommandHandler : public KDXApplicationCommandEventHandler {
 public:
  explicit KDXMixerCommandHandler(KDXMixerPaneWindow* window) : fWindow(window) {}

 protected:
  // Shows the window when hidden.
  void Reveal();
  KDXMixerPaneWindow* fWindow;  // not owned
};

class VXOAddStripCommand : public KDXMixerCommandHandler {
 public:
  using KDXMixerCommandHandler::KDXMixerCommandHandler;
  OSStatus HandleCommand(HICommand& command) override;
};
class VXOAddBussCommand : public KDXMixerCommandHandler {
 public:
  using KDXMixerCommandHandler::KDXMixerCommandHandler;
  OSStatus HandleCommand(HICommand& command) override;
};
class VXODeleteSelectedStripsCommand : public KDXMixerCommandHandler {
 public:
  using KDXMixerCommandHandler::KDXMixerCommandHandler;
  OSStatus HandleCommand(HICommand& command) override;
};
class VXOSetSelectedStripsColorCommand : public KDXMixerCommandHandler {
 public:
  using KDXMixerCommandHandler::KDXMixerCommandHandler;
  OSStatus HandleCommand(HICommand& command) override;
};
class VXOMultipleStripsCommand : public KDXMixerCommandHandler {
 public:
  using KDXMixerCommandHandler::KDXMixerCommandHandler;
  OSStatus HandleCommand(HICommand& command) override;
};
class VXOConfigureMixerCommand : public KDXMixerCommandHandler {
 public:
  using KDXMixerCommandHandler::KDXMixerCommandHandler;
  OSStatus HandleCommand(HICommand& command) override;
};
class VXOClearMixerConfigCommand : public KDXMixerCommandHandler {
 public:
  using KDXMixerCommandHandler::KDXMixerCommandHandler;
  OSStatus HandleCommand(HICommand& command) override;
};

// The seven handlers of one main mixer window, in their order of creation.
class KDXMixerMenuCommands {
 public:
  explicit KDXMixerMenuCommands(KDXMixerPaneWindow* window);
  ~KDXMixerMenuCommands();
  KDXMixerMenuCommands(const KDXMixerMenuCommands&) = delete;
  KDXMixerMenuCommands& operator=(const KDXMixerMenuCommands&) = delete;

 private:
  KDXMixerCommandHandler* fHandlers[7];
};

class KDXMixerAddBussSheet;

class KDXMixerAddBussSheetCommandHandler : public KDXSheetCommandHandler {
 public:
  explicit KDXMixerAddBussSheetCommandHandler(KDXMixerAddBussSheet* sheet);
};

// "AddBuss": a name, a width and a mode; OK adds the bus at the end.
class KDXMixerAddBussSheet : public KDXSheet {
 public:
  explicit KDXMixerAddBussSheet(KDXMixerPaneWindow* window);
  ~KDXMixerAddBussSheet() override;
  void HandleOK() override;
  void HandleCancel() override;

  KDXNibTextControl* QueryNameField() const { return fName; }
  KDXNibPopupControl* QueryWidthPopup() const { return fWidth; }
  KDXNibPopupControl* QueryTypePopup() const { return fType; }

 private:
  KDXMixerAddBussSheetCommandHandler* fHandler = nullptr;  // owned
  KDXMixerPaneWindow* fWindow;                             // not owned
  KDXNibTextControl* fName = nullptr;
  KDXNibPopupControl* fWidth = nullptr;
  KDXNibPopupControl* fType = nullptr;
};

// "AddUnassignedMixerStrips": a count, a width and a type; OK adds that
// many unassigned strips in one undo step.
class KDXMixerAddMultipleSheet : public KDXSheet {
 public:
  explicit KDXMixerAddMultipleSheet(KDXMixerPaneWindow* window);
  ~KDXMixerAddMultipleSheet() override;
  void HandleOK() override;
  void HandleCancel() override;

  KDXNibTextControl* QueryCountField() const { return fCount; }
  KDXNibPopupControl* QueryWidthPopup() const { return fWidth; }
  KDXNibPopupControl* QueryTypePopup() const { return fType; }

 private:
  KDXMixerPaneWindow* fWindow;  // not owned
  KDXNibTextControl* fCount = nullptr;
  KDXNibPopupControl* fWidth = nullptr;
  KDXNibPopupControl* fType = nullptr;
};

// The count at the start of the text (0 without a number); negative and
// oversized counts are the caller's to refuse.
long KDXParseLeadingCount(const char* text);
