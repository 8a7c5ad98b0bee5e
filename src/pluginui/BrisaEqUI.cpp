/*
 * Couples the widgets of an equaliser panel band by band, finding each one by a four-character
 * tag. PreParameterInitialization looks the widgets up, gives the popups their menu mappers and
 * registers one handler per band for its type parameter. From then on a broadcast value runs
 * through HandleUpdate to FilterTypeChanged, which records the type, switches the band's controls
 * and corrects its order. The order menu reads the recorded type back through QueryBandType when
 * it is built, so the type is stored before the order popup is touched.
 */
#include "pluginui/BrisaEqUI.h"

#include "framework/KDXDebug.h"
#include "framework/KDXMenu.h"
#include "hosting/VXOPlugIn.h"
#include "plugins/BrisaEq.h"
#include "plugins/BrisaFilterDesign.h"
#include "pluginui/VXOCustomUIDescriptors.h"
#include "widgets/KDXTransferFunctionWidget.h"

namespace {

// Packs three letters and a digit counted from 1 into one tag: "ord" with band 0 gives 'ord1',
// with band 5 'ord6'. The UInt8 casts keep a signed char from spreading its sign bit over the
// higher bytes.
constexpr UInt32 BandTag(const char* stem, long band) {
  return UInt32(UInt8(stem[0])) << 24 | UInt32(UInt8(stem[1])) << 16 | UInt32(UInt8(stem[2])) << 8 |
         UInt32('1' + band);
}

// The descriptor of a type, or null outside the table.
const BrisaFilterTypeDescriptor* Descriptor(long type) {
  return type >= 0 && type < long(kNumberOfFilterTypes) ? &gBrisaFilterTypeDescriptors[type] : nullptr;
}

void Require(const void* widget, const char* what) {
  KDXAssertText(widget != nullptr, what, "VXOStrip/BrisaEQ/BrisaEQUI");
}

}  // namespace

// ---- mappers and the type handler

long BrisaEQBandOrderNameMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  // A type beyond the table offers every order.
  const BrisaFilterTypeDescriptor* d = Descriptor(fUI->QueryBandType(fBand));
  menu->TrimMenuTo(0);
  static const char* const kOrders[4] = {"1", "2", "3", "4"};
  // Items count from 1 but popup states from 0, so order k is item k and state k - 1;
  // FilterTypeChanged relies on the same offset.
  for (short k = 1; k <= 4; ++k) menu->AddItem(k, KDXString(kOrders[k - 1]), false);
  for (short k = 1; k <= 4; ++k)
    menu->SetItemEnable(k, d == nullptr || (k >= d->minSections && k <= d->maxSections));
  return 4;
}

long BrisaEQBandTypeNameMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  menu->TrimMenuTo(0);
  for (short k = 0; k < short(kNumberOfFilterTypes); ++k)
    menu->AddItem(short(k + 1), KDXString(gBrisaFilterTypeDescriptors[k].name), false);
  return long(kNumberOfFilterTypes);
}

BrisaFilterTypeChangeHandler::BrisaFilterTypeChangeHandler(SInt32 parameterIndex, BrisaEqUI* ui, long band)
    : KDXParameterChangeHandler(parameterIndex, ui), fBrisaUI(ui), fBand(SInt32(band)) {}

// NaN fails both comparisons and takes the -1 branch. The range is tested before the cast because
// converting a double that does not fit is undefined. 3.7 becomes type 3, and -0.5 becomes -1
// rather than 0.
void BrisaFilterTypeChangeHandler::HandleUpdate(double value) {
  // Not a number or beyond any type: -1, which no descriptor has.
  const long type = value >= 0 && value < 2147483647.0 ? long(value) : -1;
  fBrisaUI->FilterTypeChanged(fBand, type);
}

// ---- the UI

BrisaEqUI::BrisaEqUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment)
    : VXOGraphsDisclosureUI(5226, 5227, kVXOBrisaEqTable, {'etrf'}, true, plugin, environment),
      fBrisa(dynamic_cast<BrisaEq*>(plugin)) {}

BrisaEqUI::~BrisaEqUI() {
  // The host's map holds the handlers' contexts: it goes first.
  delete fWidgetHost;
  // Base destructors still run after this one; null keeps them from seeing a freed host.
  fWidgetHost = nullptr;
}

bool BrisaEqUI::PreParameterInitialization() {
  if (auto* curve = dynamic_cast<KDXTransferFunctionWidget*>(fWidgetHost->FindWidget('etrf')))
    curve->SetBrisaFilterSet(fBrisa != nullptr ? fBrisa->QueryFilterSet() : nullptr);
  VXOPlugInType* type = fPlugIn != nullptr ? fPlugIn->QueryPlugInType() : nullptr;
  for (long i = 0; i < kBands; ++i) {
    fOrderPopups[i] = dynamic_cast<KDXPopupSelector*>(fWidgetHost->FindWidget(BandTag("ord", i)));
    fTypePopups[i] = dynamic_cast<KDXPopupSelector*>(fWidgetHost->FindWidget(BandTag("flt", i)));
    fGains[i] = fWidgetHost->FindWidget(BandTag("egn", i));
    fFrequencies[i] = fWidgetHost->FindWidget(BandTag("efr", i));
    fQs[i] = fWidgetHost->FindWidget(BandTag("ebw", i));
    fPassBands[i] = fWidgetHost->FindWidget(BandTag("pbr", i));
    fStopBands[i] = fWidgetHost->FindWidget(BandTag("sbr", i));
    Require(fOrderPopups[i], "fOrderPopups[i] != NULL");
    Require(fTypePopups[i], "fFilterTypePopups[i] != NULL");
    Require(fGains[i], "fGains[i] != NULL");
    Require(fFrequencies[i], "fFrequencies[i] != NULL");
    Require(fQs[i], "fQs[i] != NULL");
    if (fOrderPopups[i] == nullptr || fTypePopups[i] == nullptr || fGains[i] == nullptr ||
        fFrequencies[i] == nullptr || fQs[i] == nullptr)
      return false;
    fOrderPopups[i]->SetMapper(new BrisaEQBandOrderNameMapper(this, i));
    fTypePopups[i]->SetMapper(new BrisaEQBandTypeNameMapper(this, i));
    // Without a plug-in type the index is -1, yet the handler is still made and registered.
    const int32_t index = type != nullptr ? type->QueryNthParameterFromNickname(BandTag("eqt", i)) : -1;
    fTypeHandlers[i] = std::make_unique<BrisaFilterTypeChangeHandler>(index, this, i);
    // The map gets a plain pointer; fTypeHandlers keeps the ownership.
    fWidgetHost->AddParameterContextToBroadcastMap(fTypeHandlers[i].get());
  }
  return true;
}

// -2 and -1 differ here: -2 means nothing was reported and falls back to the popup, while -1 is a
// reported type without a descriptor and is returned as it is.
long BrisaEqUI::QueryBandType(long band) const {
  if (!Valid(band)) return -1;
  if (fTypes[band] != -2) return fTypes[band];
  return fTypePopups[band] != nullptr ? fTypePopups[band]->QueryState() : -1;
}

void BrisaEqUI::FilterTypeChanged(long band, long type) {
  // Recorded before the descriptor is checked, so a type outside the table is remembered although
  // the controls stay as they were. Values below -1 are folded to -1, since a stored -2 would read
  // as "none reported yet".
  if (Valid(band)) fTypes[band] = type < -1 ? -1 : type;
  const BrisaFilterTypeDescriptor* d = Descriptor(type);
  if (!Valid(band) || d == nullptr || fOrderPopups[band] == nullptr) return;
  fOrderPopups[band]->SetEnable(d->flags[kBrisaOrderControl]);
  fGains[band]->SetEnable(d->flags[kBrisaGainControl]);
  fFrequencies[band]->SetEnable(d->flags[kBrisaFrequencyControl]);
  fQs[band]->SetEnable(d->flags[kBrisaQControl]);
  if (fPassBands[band] != nullptr) fPassBands[band]->SetEnable(d->flags[kBrisaPassBandControl]);
  if (fStopBands[band] != nullptr) fStopBands[band]->SetEnable(d->flags[kBrisaStopBandControl]);
  // Moves the order to the nearest allowed one. With state 3 (order 4) and a type that allows at
  // most 2 sections, the popup goes to state 1, which is order 2.
  const long order = fOrderPopups[band]->QueryState() + 1;
  if (order < d->minSections)
    fOrderPopups[band]->SetState(d->minSections - 1, 1);
  else if (order > d->maxSections)
    fOrderPopups[band]->SetState(d->maxSections - 1, 1);
}
