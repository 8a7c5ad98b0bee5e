// Seams of the toolkit widgets the console's creators make and that are
// not built yet: the meter, the popup readout with its name mapper, the
// label popup menu of the plug-in UI, the shared preset popup control and
// the routing matrix. Each keeps what its creator and its pane set and
// draws plainly (the meter a peak bar from its metering record, a readout
// the text of its current item), so that a pane's descriptor table makes
// every widget it names and the pane can show its box. The toolkit's own
// widgets replace these under their own names. Main thread only.
#pragma once

#include <memory>

#include "widgets/KDXWidget.h"

class KDXHierarchicalParamPopup;
class KDXMenu;
class QVMeter;
struct QVMeteringData;

// The meter bar of one metering record (its own until a pane binds one).
class KDXMeterWidgetSeam : public KDXWidget {
 public:
  KDXMeterWidgetSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, int counters);
  ~KDXMeterWidgetSeam() override;
  void SetIsGainReductionMeter(int on) { fGainReduction = on; }
  void SetIsThresholdIndicatorMeter(int on) { fThresholdIndicator = on; }
  void SetPeakOnlyMeter(int on) { fPeakOnly = on; }
  void SetNoPeakHold(int off) { fNoPeakHold = off; }
  void SetNoRMSHold(int off) { fNoRMSHold = off; }
  void SetNoVU(int off) { fNoVU = off; }
  void SetDoAutoReset(int on) { fAutoReset = on; }
  // The caller keeps the record; it must outlive the binding.
  void SetMeteringDataPtr(QVMeteringData* record);
  QVMeteringData* QueryMeteringData() const { return fData; }
  void SetResetAllCallback(void (*callback)(void*), void* reference) {
    fResetAll = callback;
    fResetAllRef = reference;
  }
  void ResetHolds();
  // Whether the next Idle draws: the record or the meter's own holds and
  // lamp differ from what it drew last (a hidden meter draws nothing).
  bool WouldRedraw();
  void Draw() override;
  void Idle() override;
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  // A click resets the holds; with Option also every meter of the pane.
  bool HitTest(TWind* window, const KDXPoint& p) override;

  int fCounters, fGainReduction = 0, fThresholdIndicator = 0, fPeakOnly = 0;
  int fNoPeakHold = 0, fNoRMSHold = 0, fNoVU = 0, fAutoReset = 1;

 private:
  QVMeter* Meter();
  std::unique_ptr<QVMeteringData> fOwnData;
  QVMeteringData* fData;
  QVMeter* fMeter = nullptr;
  void (*fResetAll)(void*) = nullptr;
  void* fResetAllRef = nullptr;
};

class KDXMeterCalibrationWidgetSeam : public KDXWidget {
 public:
  KDXMeterCalibrationWidgetSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, int counters)
      : KDXWidget(bounds, label, host), fCounters(counters) {}
  void Draw() override {}
  int fCounters;
};

// What a selector popup shows and offers: a pane's mapper rebuilds the
// menu from the box when it opens. Answers the item count.
class KDXPopupSelectorNameMapper {
 public:
  virtual ~KDXPopupSelectorNameMapper() = default;
  virtual long BuildMenu(KDXMenu* menu);
};
// A menu builder with its reference (a channel number, say).
typedef void (*KDXPopupMenuBuilder)(KDXMenu* menu, void* reference);

// A popup readout: a menu (the block's 'MENU', or one given), the index of
// the current item (0 the first), a callback for a user's choice.
class KDXPopupReadoutSeam : public KDXWidget {
 public:
  typedef void (*Helper)(int state, void* reference);
  KDXPopupReadoutSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, SInt16 menuId);
  ~KDXPopupReadoutSeam() override;
  // With redraw the readout shows the item at once.
  void SetState(long state, int redraw);
  long QueryState() const { return fState; }
  // Owned from now on; a second one replaces (and deletes) the first.
  void SetMapper(KDXPopupSelectorNameMapper* mapper);
  KDXPopupSelectorNameMapper* QueryMapper() const { return fMapper.get(); }
  void SetMenuBuilder(KDXPopupMenuBuilder builder, void* reference) {
    fBuilder = builder;
    fBuilderReference = reference;
  }
  void SetHelper(Helper helper) { fHelper = helper; }
  Helper QueryHelper() const { return fHelper; }
  void SetRefCon(void* reference) { fRefCon = reference; }
  // A menu of the caller's (not owned) in place of the block's.
  void SetPopupMenu(KDXMenu* menu) { fGivenMenu = menu; }
  // The menu as it would open now: rebuilt by the mapper or the builder.
  KDXMenu* QueryMenu();
  // The text of the current item; empty when there is none.
  KDXString QueryCurrentItemText();
  void Draw() override;

  SInt16 fMenuId;

 private:
  long fState = 0;
  std::unique_ptr<KDXPopupSelectorNameMapper> fMapper;
  std::unique_ptr<KDXMenu> fOwnMenu;
  KDXMenu* fGivenMenu = nullptr;
  KDXPopupMenuBuilder fBuilder = nullptr;
  void* fBuilderReference = nullptr;
  Helper fHelper = nullptr;
  void* fRefCon = nullptr;
};

// The label popup menu of the plug-in UI: a popup readout drawn as a label.
class VXOLabelPopupMenu : public KDXPopupReadoutSeam {
 public:
  VXOLabelPopupMenu(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, SInt16 menuId)
      : KDXPopupReadoutSeam(bounds, label, host, menuId) {}
};
// Its creator: the block's first 16-bit value is the menu id (null: none).
KDXWidget* VXOLabelPopupMenuCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                    void* params);

// A channel's preset popup control: the preset popup over the block's
// folder and magic, opened from the control.
class KDXSharedParamControlPopupSeam : public KDXWidget {
 public:
  KDXSharedParamControlPopupSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                 const char* folder, UInt32 magic);
  ~KDXSharedParamControlPopupSeam() override;
  KDXHierarchicalParamPopup* QueryParamPopup() const { return fPopup.get(); }
  void Draw() override;

 private:
  std::unique_ptr<KDXHierarchicalParamPopup> fPopup;
};
// The block of its creator: the preset folder and the block magic.
struct KDXSharedParamPopupBlock {
  const char* folder;
  UInt32 magic;
};
extern KDXSharedParamPopupBlock gInputParamPopupParams, gOutputParamPopupParams;
KDXWidget* KDXSharedParamControlPopupCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                             void* params);

class KDXMatrixWidgetSeam : public KDXWidget {
 public:
  using KDXWidget::KDXWidget;
};
