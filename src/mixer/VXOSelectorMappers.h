// The mixer's available-source cache: one process-wide list of the
// sources a strip or a plug-in side chain can be fed from (every input
// of each box with a DSP card, then every run of adjacent inputs of the
// asked width, box by box, then every bus), rebuilt for each selector
// menu; entry n stands for menu item n. Also the "Mult To: " prefix of
// the output selectors. Then the strip's six selector mappers (input,
// output, direct out, character, input path type, insert slot).
// Main thread only.
#pragma once

#include <vector>

#include "framework/KDXHandleBasedArray.h"
#include "framework/KDXString.h"

class VXOChannelRef;  // the model's channel reference
class VXOPlugInProcessingHost;

// The array owns the objects it points to.
extern KDXHandleBasedArray<VXOChannelRef*> sSourceCache;
extern SInt32 sSourceCacheCount;
extern KDXString kMultTo;

// Frees the old entries (every reference handed out before) and lists the
// sources anew; a host given lets only the box of that host contribute
// channels (the busses are always listed).
void VXOUpdateSourceCache(long width, VXOPlugInProcessingHost* host);
// The same sources, new, appended to out (the caller owns them): the
// windows that keep a list of their own.
void VXOAppendAvailableSources(long width, VXOPlugInProcessingHost* host, std::vector<VXOChannelRef*>& out);
SInt32 VXOQueryNumberOfAvailableSources();
// Null for an index below 0 or not below the count.
VXOChannelRef* VXOQueryNthAvailableSource(SInt32 index);

// ---- the strip's selector mappers: each belongs to one strip pane, is
// made by a sub-pane and owned by its popup. A menu choice carries the
// menu id in its low 16 bits (0 the popup's own menu, else a submenu's)
// and the 1-based item in its high 16 bits. Submenus live until
// CleanUpSubMenus (also run by the destructor).
#include <vector>

#include "framework/KDXMenu.h"
#include "widgets/KDXPopupReadout.h"

class KDXMixerStripPane;
class VXOSystemModel;

class VXOStripSelectorMapper : public KDXPopupSelectorNameMapper {
 public:
  explicit VXOStripSelectorMapper(KDXMixerStripPane* strip, const char* initialText);
  ~VXOStripSelectorMapper() override;
  void CleanUpSubMenus() override;
  void QueryCurrentText(KDXString& text) const { text = fCurrentText; }
  void SetCurrentText(const KDXString& text) { fCurrentText = text; }
  // The submenu or sub-submenu of the id built by the last BuildMenu.
  KDXMenu* QuerySubMenu(SInt16 id) const;

 protected:
  // A new submenu of the id, attached to item `item` of parent.
  KDXMenu* NewSubMenu(KDXMenu* parent, long item, SInt16 id);
  void ResetMenu(KDXMenu* menu);

  VXOSystemModel* fModel;                // not owned
  KDXMixerStripPane* fStrip;             // not owned
  std::vector<KDXMenu*> fSubMenus;       // owned until clean-up
  std::vector<KDXMenu*> fSubSubMenus;    // owned until clean-up
  KDXString fCurrentText;
};

class VXOInputSelectorMapper : public VXOStripSelectorMapper {
 public:
  explicit VXOInputSelectorMapper(KDXMixerStripPane* strip);
  long BuildMenu(KDXMenu* menu) override;
  bool QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) override;
  void HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) override;
  void CleanUpSubMenus() override;

 private:
  // The sources listed at the last build (not owned: the cache's or the bus's).
  std::vector<const VXOChannelRef*> fSources;
};

class VXOOutputSelectorMapper : public VXOStripSelectorMapper {
 public:
  explicit VXOOutputSelectorMapper(KDXMixerStripPane* strip);
  long BuildMenu(KDXMenu* menu) override;
  bool QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) override;
  void HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) override;
  void CleanUpSubMenus() override;
  void SetCurrentSelectionName(const KDXString& name);
};

class VXOReturnAssignSelectorMapper : public VXOStripSelectorMapper {
 public:
  VXOReturnAssignSelectorMapper(KDXMixerStripPane* strip, bool preInsert);
  long BuildMenu(KDXMenu* menu) override;
  bool QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) override;
  void HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) override;
  void CleanUpSubMenus() override;
  void RefreshCurrentSelectionName();

 private:
  // The model's direct output for the flag: 1 pre insert, 0 post insert.
  long Output() const { return fPreInsert ? 1 : 0; }
  bool fPreInsert;
};

class VXOCharacterSelectorMapper : public VXOStripSelectorMapper {
 public:
  static constexpr long kNumItems = 24;
  explicit VXOCharacterSelectorMapper(KDXMixerStripPane* strip);
  long BuildMenu(KDXMenu* menu) override;
  bool QueryCurrentStateDescription(KDXPopupReadout* readout, KDXString& text) override;
  void HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) override;
  void ControlClicked() override;
  short QueryCurrentStyle() override;
  // The name of character type t ("-" for the separator), null outside.
  static const char* QueryCharacterName(long type);
};

class VXOInputModeSelectorMapper : public VXOStripSelectorMapper {
 public:
  explicit VXOInputModeSelectorMapper(KDXMixerStripPane* strip);
  long BuildMenu(KDXMenu* menu) override;
  bool QueryCurrentStateDescription(KDXPopupReadout*, KDXString&) override { return false; }
  void HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) override;
};

class VXOPluginSelectorMapper : public VXOStripSelectorMapper {
 public:
  enum : long { kNone = 1, kPlugin = 3, kSend = 4, kMacros = 5, kGraph = 6, kIO = 7 };
  static constexpr SInt16 kCategoryMenuBase = 49;  // + category 1 ... 21
  static constexpr SInt16 kMacroMenuBase = 85;     // + macro category index
  VXOPluginSelectorMapper(KDXMixerStripPane* strip, long slot);
  long BuildMenu(KDXMenu* menu) override;
  bool QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) override;
  void HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) override;
  void CleanUpSubMenus() override;
  void ControlClicked() override;
  void ControlDoubleClicked() override {}
  short QueryCurrentStyle() override;
  void QueryCurrentButtonColor(RGBColor& colour) override;
  bool QueryCurrentTextEnable() override;
  long QuerySlot() const { return fSlot; }

  void PopulatePluginMenu(KDXMenu* menu);
  void PopulateSendMenu(KDXMenu* menu);
  void PopulateMacroMenu(KDXMenu* menu);

 private:
  // The library's macro into the slot; a failure other than a box that is
  // not connected clears the slot and says so.
  void InsertMacro(KDXPopupReadout* readout, long category, long index, const KDXString& text);
  long fSlot;
  long fFirstMacroCategory = 0;
};

// The text "Could not instantiate the macro..." a failed macro insertion shows.
extern const char* const kMacroInsertionError;
