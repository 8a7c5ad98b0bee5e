// BrisaEqUI: the hand-laid UI of the partner firm's six-band equaliser.
// Besides the "Graphs" disclosure it couples each band's filter type to
// the rest of the band: a type change enables only the controls the type
// uses, the order menu offers only the orders it allows, and an order
// outside them moves into the range (reported, so the plug-in follows).
// Its EQ curve draws the plug-in's own filter set. A type outside the
// sixteen designs (a preset, a host's chunk, automation) changes nothing
// and leaves all four orders on offer. Main thread only.
#pragma once

#include <memory>

#include "pluginui/KDXParameterChangeHandler.h"
#include "pluginui/VXOCustomPlugInUIs.h"
#include "widgets/KDXPopupReadout.h"

class BrisaEq;
class BrisaEqUI;

class BrisaEQBandOrderNameMapper : public KDXPopupSelectorNameMapper {
 public:
  BrisaEQBandOrderNameMapper(BrisaEqUI* ui, long band) : fUI(ui), fBand(SInt32(band)) {}
  // "1" to "4", enabled within the band type's orders; 4.
  long BuildMenu(KDXMenu* menu) override;

 private:
  BrisaEqUI* fUI;
  SInt32 fBand;
};

class BrisaEQBandTypeNameMapper : public KDXPopupSelectorNameMapper {
 public:
  // The names are the same for every band.
  BrisaEQBandTypeNameMapper(BrisaEqUI* /*ui*/, long /*band*/) {}
  // The sixteen type names, all enabled; 16.
  long BuildMenu(KDXMenu* menu) override;
};

class BrisaFilterTypeChangeHandler : public KDXParameterChangeHandler {
 public:
  BrisaFilterTypeChangeHandler(SInt32 parameterIndex, BrisaEqUI* ui, long band);
  // FilterTypeChanged(band, the value truncated).
  void HandleUpdate(double value) override;

 private:
  BrisaEqUI* fBrisaUI;
  SInt32 fBand;
};

class BrisaEqUI : public VXOGraphsDisclosureUI {
 public:
  static constexpr int kBands = 6;

  BrisaEqUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
  ~BrisaEqUI() override;

  // The curve gets the plug-in's filter set; each band's popups their
  // mappers and its type parameter a handler. The order and type popups,
  // gain, frequency and Q of every band must exist (fatal otherwise).
  bool PreParameterInitialization() override;
  void FilterTypeChanged(long band, long type);

  KDXPopupSelector* QueryTypePopup(long band) const { return Valid(band) ? fTypePopups[band] : nullptr; }
  KDXPopupSelector* QueryOrderPopup(long band) const { return Valid(band) ? fOrderPopups[band] : nullptr; }
  // The band's type as the plug-in last reported it, which may lie outside
  // the table (the type popup holds it to its items); before any report,
  // the type popup's state. -1 outside the bands.
  long QueryBandType(long band) const;

 private:
  static bool Valid(long band) { return band >= 0 && band < kBands; }

  BrisaEq* fBrisa;  // the plug-in, or null when it is not the partner equaliser
  KDXPopupSelector* fOrderPopups[kBands] = {};
  KDXPopupSelector* fTypePopups[kBands] = {};
  KDXWidget* fGains[kBands] = {};
  KDXWidget* fFrequencies[kBands] = {};
  KDXWidget* fQs[kBands] = {};
  KDXWidget* fPassBands[kBands] = {};  // may be null
  KDXWidget* fStopBands[kBands] = {};  // may be null
  std::unique_ptr<BrisaFilterTypeChangeHandler> fTypeHandlers[kBands];
  long fTypes[kBands] = {-2, -2, -2, -2, -2, -2};  // -2: none reported yet
};
