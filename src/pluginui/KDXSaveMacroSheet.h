// KDXSaveMacroSheet: saves the graph of a graph macro window as a macro
// bundle (a folder named after the macro holding "macro.plist", binary,
// and "macrofile", the graph as it writes itself) in a target folder the
// user chooses, optionally locking the graph with a password first. The
// sheet ("SaveMacro" of "MixerPaneSheets") remembers author, copyright,
// the lock choice and the target folder under 'MACr'; never the password.
// Each file is written under a temporary name and renamed over the old
// one; a failure is shown and the sheet stays open. The sheet owns itself
// and goes at the loop turn after it is dismissed. Main thread only.
#pragma once

#include <string>

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXSheet.h"
#include "platform/carbon/Files.h"

class KDXNibControl;
class KDXNibTextControl;
class KDXSaveMacroSheet;
class VXOGraphMacroWindow;
class VXOPlugInGraphMacro;

// 'CTAR' chooses the target folder; OK and Cancel go to the base.
class KDXSaveMacroSheetCommandHandler : public KDXSheetCommandHandler {
 public:
  explicit KDXSaveMacroSheetCommandHandler(KDXSaveMacroSheet* sheet);
  OSStatus HandleCommand(HICommand& command) override;

 private:
  KDXSaveMacroSheet* fSheet;
};

// What a bundle is written from.
struct KDXMacroBundleFields {
  std::string name, category, author, copyright, description;
};

// Writes the bundle folder's two files, each atomically; the uuid's 16
// bytes are given. False with a reason when a file could not be written
// (what was there before stays).
bool KDXWriteMacroBundle(const std::string& bundleFolder, const KDXMacroBundleFields& fields,
                         const unsigned char (&uuid)[16], VXOPlugInGraphMacro* graph, std::string& reason);

class KDXSaveMacroSheet : public KDXSheet {
 public:
  static constexpr UInt32 kPrefsKey = 'MACr';
  explicit KDXSaveMacroSheet(VXOGraphMacroWindow* window);
  ~KDXSaveMacroSheet() override;

  // The folder chooser; true when a folder was chosen.
  bool HandleChooseTargetDir();
  // Saves and dismisses, or shows why not and stays open.
  void HandleOK() override;
  void HandleCancel() override;

  bool QueryTargetIsValid() const { return fTargetValid; }

 private:
  void ShowTargetName();
  // The answer's reason shown; false.
  bool Refuse(const std::string& reason);

  VXOGraphMacroWindow* fWindow;  // not owned
  KDXNibTextControl* fName = nullptr;
  KDXNibTextControl* fCategory = nullptr;
  KDXNibTextControl* fAuthor = nullptr;
  KDXNibTextControl* fCopyright = nullptr;
  KDXNibTextControl* fDescription = nullptr;
  KDXNibTextControl* fPassword = nullptr;
  KDXNibTextControl* fConfirm = nullptr;
  KDXNibTextControl* fTarget = nullptr;
  KDXNibControl* fProtect = nullptr;
  FSSpec fTargetFolder{};
  bool fTargetValid = false;
  KDXSaveMacroSheetCommandHandler* fHandler = nullptr;
};
