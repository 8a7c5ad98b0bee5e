// The preset popup: a readout showing the current preset's name ("Factory
// Default", or "n/a" when the settings are no preset), in italics while the
// settings differ from it, over a menu of the commands of "VXOConsoleMenus"
// / "ParameterSelectionMenu" (save, save as, rename, delete, new and delete
// category, copy, paste, factory default) followed by one submenu per
// category of its preset library (KDXHierarchicalParamServer.h). The popup
// neither reads nor applies settings: its owner's ParameterBlockHandler
// makes, applies and compares the blocks. A library change that fails is
// shown in an alert and changes nothing. KDXTransparentHierarchicalParamPopup
// is the same without a face of its own, which its owner opens at a point.
// Main thread only; the menu and the dialogs run inside the calls.
#pragma once

#include <cstddef>
#include <vector>

#include "console/KDXConsolePresetBlocks.h"
#include "console/KDXHierarchicalParamServer.h"
#include "hosting/KDXHierarchicalParamPopupSelection.h"
#include "platform/carbon/Files.h"
#include "widgets/KDXPopupReadout.h"

class KDXMenu;

class KDXHierarchicalParamPopup : public KDXPopupReadout, public KDXPresetLibraryObserver {
 public:
  // What a popup knows of the settings it stores. Blocks come with the
  // length of their buffer; a handler reads no further.
  class ParameterBlockHandler {
   public:
    virtual ~ParameterBlockHandler() = default;
    // A new block of the current settings (stored form), the caller's.
    virtual KDXParamBlock GetBlock() = 0;
    // The factory block.
    virtual KDXParamBlock GetFactoryBlock() = 0;
    // Applies a block; one of another kind, or malformed, changes nothing.
    virtual void SetBlock(const UInt8* block, size_t length) = 0;
    // Remembers which preset is current (base: nothing).
    virtual void SetCurrentSelection(const KDXHierarchicalParamPopupSelection&) {}
    // Fills in the remembered selection and answers the same record; a
    // handler that remembers none leaves it as it was (base).
    virtual KDXHierarchicalParamPopupSelection& GetCurrentSelection(KDXHierarchicalParamPopupSelection& s) {
      return s;
    }
    // Whether the current settings equal the block, or the factory block.
    virtual bool CompareBlock(const UInt8* block, size_t length) = 0;
    virtual bool CompareWithFactoryBlock() = 0;
  };

  // The command items of "ParameterSelectionMenu", from 0.
  enum : long {
    kSaveItem = 0,
    kSaveAsItem = 1,
    kRenameItem = 3,
    kDeleteItem = 4,
    kNewCategoryItem = 6,
    kDeleteCategoryItem = 7,
    kCopyItem = 9,
    kPasteItem = 10,
    kFactoryDefaultItem = 12,
  };
  // Category submenus take the menu ids 1 to this; so many categories can
  // be chosen from.
  static constexpr long kMaxCategoryMenus = 255;

  // With a server of its own over the library folder, deleted with the popup.
  KDXHierarchicalParamPopup(const KDXRect& bounds, const KDXString& title, KDXWidgetHost* host,
                            const FSSpec& folder, UInt32 magic);
  // Over a shared server (not deleted with the popup); null for none.
  KDXHierarchicalParamPopup(const KDXRect& bounds, const KDXString& title, KDXWidgetHost* host,
                            KDXHierarchicalParamServer* server);
  // Deletes its own server, the handler and the category submenus.
  ~KDXHierarchicalParamPopup() override;

  // Nothing when unchanged; else the new server, redrawn (the old one is
  // neither deleted nor taken as shared).
  void SetParamServer(KDXHierarchicalParamServer* server);
  KDXHierarchicalParamServer* QueryParamServer() const { return fServer; }
  // Takes the handler over; a previous one is deleted.
  void SetHandler(ParameterBlockHandler* handler);
  ParameterBlockHandler* QueryHandler() const { return fHandler; }
  KDXHierarchicalParamPopupSelection QueryCurrentSelection() const;
  // Stores it; when any field changed, UnderlyingDataTouched, then drawn.
  void SetCurrentSelection(const KDXHierarchicalParamPopupSelection& selection);
  // The owner's settings changed: the selection is asked of the handler
  // again and the italics follow the comparison with the selected preset
  // (or the factory block).
  void UnderlyingDataTouched();
  bool QueryIsModified() const { return fModified; }

  // A change of the library, made here or by another popup over it: the
  // selection follows its preset (to "nothing selected" when it went),
  // the handler is told, and the readout names and compares it again.
  void PresetLibraryChanged(KDXHierarchicalParamServer* server, Change change, SInt32 category,
                            SInt32 entry) override;
  void PresetLibraryGone(KDXHierarchicalParamServer* server) override;

  // ---- operations of the readout, replaced
  // Plain type, italics while modified, then the readout's drawing.
  void Draw() override;
  // The menu at the popup's top-left corner plus one; then drawn.
  void DoMenuPopup() override;
  // The menu at the point, without drawing.
  void DoMenuPopup(const KDXPoint& point) override;
  // The preset's name, "Factory Default" (localised) or "n/a".
  void QueryCurrentStateDescription(KDXString& text) override;

  // ---- added, in this order
  virtual void HandlePresetSelection();
  virtual void HandleControlSelection(long item);
  virtual void SaveParamsToCurrentEntry();
  virtual void SaveParamsAs();

  void RenameCurrentParams();
  void DeleteCurrentParams();
  void AddCategory();
  void DeleteCurrentCategory();
  void CopyParamsToScrap();
  void PasteParamsFromScrap();
  void DoFactoryDefault();

  // Fills the menu just before it opens (the popup's build helper): the
  // commands enabled as they apply, then an item per category (at most
  // kMaxCategoryMenus) holding its submenu of presets, the selected preset
  // and its category in bold. Answers the item count.
  static long BuildHierarchicalParamPopup(KDXMenu* menu, void* popup);
  // Takes the category items, and with them their submenus, off the menu.
  void RemovePopupsFromMenuList();

  // The process's preset clipboard (not the system's); empty until a copy.
  static const KDXParamBlock& QueryParameterScrap() { return sfParameterScrap; }

 protected:
  // The stored block of the selection; null (0) without one.
  const UInt8* SelectedBlock(size_t& length) const;
  // A library change's error, told to the user; true when there was one.
  bool Failed(OSErr err, const char* what, const KDXString& name) const;

  KDXHierarchicalParamServer* fServer = nullptr;
  bool fServerShared = false;
  ParameterBlockHandler* fHandler = nullptr;
  long fFixedItemCount = 0;
  std::vector<KDXMenu*> fCategoryMenus;  // owned
  bool fStoredEntrySelected = false;
  bool fNothingSelected = false;
  bool fModified = false;
  SInt32 fCategory = -1;
  SInt32 fEntry = -1;

  static KDXParamBlock sfParameterScrap;

 private:
  void FinishConstruction();
  void Choose(KDXMenuChoice choice);
};

// The popup without a face: its owner opens it at a point.
class KDXTransparentHierarchicalParamPopup : public KDXHierarchicalParamPopup {
 public:
  KDXTransparentHierarchicalParamPopup(const KDXRect& bounds, const KDXString& title, KDXWidgetHost* host,
                                       const FSSpec& folder, UInt32 magic)
      : KDXHierarchicalParamPopup(bounds, title, host, folder, magic) {}
  void Draw() override {}
  bool HitTest(TWind*, const KDXPoint&) override { return false; }
  // When enabled: touched, the menu at the point, released; answers true.
  bool DelegatedHitTest(TWind* window, const KDXPoint& point);
};

// The blocks of the creators: the folder in the application's parameter
// directory and the block magic, and for a shared server where it is kept.
struct KDXParamPopupBlock {
  const char* folder;
  UInt32 magic;
};
struct KDXSharedParamPopupBlock {
  const char* folder;
  UInt32 magic;
  KDXHierarchicalParamServer** server;
};
// The I/O pane's shared libraries, "Inputs" ('inpp') and "Outputs" ('outp').
extern KDXSharedParamPopupBlock gInputParamPopupParams, gOutputParamPopupParams;
// A popup with its own server over the block's folder.
KDXWidget* KDXParamControlPopupCreator(const KDXRect& bounds, const KDXString& title, KDXWidgetHost* host,
                                       void* params);
// A popup over the block's server, made on first use from its folder.
KDXWidget* KDXSharedParamControlPopupCreator(const KDXRect& bounds, const KDXString& title, KDXWidgetHost* host,
                                             void* params);
