/*
 * Makes widgets from a descriptor table and keeps them in step with a plug-in's parameters.
 * InitializeWidgets has to run first, because InitializeParameters walks the widgets it made and
 * gives their slots contexts; InitializeWidgetParameterValues then shows the current values. A
 * user's change travels from a widget through a helper function and its context to the UI. A
 * change from the plug-in comes in through the broadcast methods, which look up the index in
 * fBroadcastMap and set the bound slots. fRows links a made widget back to its table row.
 */
#include "pluginui/VXOPlugInUIWidgetHost.h"

#include <algorithm>
#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TCursor.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInUI.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"
#include "widgets/KDXDITLWidgetHost.h"
#include "widgets/KDXDITLWidgetWindow.h"
#include "widgets/KDXWidget.h"

namespace {

// Both rectangle types list right before bottom, so the fields are passed in that order and not as
// top, left, bottom, right.
VXORect ToVXO(const KDXRect& r) { return VXORect{r.top, r.left, r.right, r.bottom}; }

// A nickname's four characters in reading order.
struct NicknameText {
  explicit NicknameText(UInt32 k) {
    // Shifting by 24, 16, 8 and 0 takes the high byte first whatever the machine's byte order:
    // 0x41424344 becomes "ABCD".
    for (int i = 0; i < 4; ++i) text[i] = char((k >> (24 - 8 * i)) & 0xFF);
    text[4] = 0;
  }
  char text[5];
};

}  // namespace

// The reference is the context that InitializeParameters registered for slot 0. A null context or
// one without a UI drops the change.
void VXOGenericParameterHelper(void* reference, double value) {
  auto* context = static_cast<VXOParameterContext*>(reference);
  if (context == nullptr || context->ui == nullptr) return;
  context->ui->SetParameter(context->parameterIndex, value);
}

void VXOMultiGenericParameterHelper(long count, void** references, double* values) {
  if (count <= 0 || references == nullptr || references[0] == nullptr) return;
  std::vector<int32_t> indices(size_t(count), 0);
  for (long i = 0; i < count; ++i) {
    auto* context = static_cast<VXOParameterContext*>(references[i]);
    // A null reference keeps its place as index -1, so that indices and values stay aligned
    // position by position.
    indices[size_t(i)] = context != nullptr ? context->parameterIndex : -1;
  }
  // The whole batch goes through the first context's UI, so the references must all belong to one
  // UI.
  auto* first = static_cast<VXOParameterContext*>(references[0]);
  if (first->ui != nullptr) first->ui->SetParameters(int32_t(count), indices.data(), values);
}

// An id of -1 is the mark of an area list in BuildWidgets, so a resource id passed here must not
// be -1 after narrowing to 16 bits.
VXOPlugInUIWidgetHost::VXOPlugInUIWidgetHost(long ditlId, VXOWidgetDescriptor* descriptors, VXOPlugInUI* ui)
    : fUI(ui), fDescriptors(descriptors), fDITLId(SInt16(ditlId)), fAreas(nullptr) {}

VXOPlugInUIWidgetHost::VXOPlugInUIWidgetHost(KDXControlAreaDescriptor* areas, VXOWidgetDescriptor* descriptors,
                                             VXOPlugInUI* ui)
    : fUI(ui), fDescriptors(descriptors), fDITLId(-1), fAreas(areas) {}

VXOPlugInUIWidgetHost::~VXOPlugInUIWidgetHost() {
  // Each made widget leaves the host's array as it goes, so that the base
  // holds nothing stale.
  for (KDXWidget* w : fMade) RemoveWidget(w);
  fMade.clear();
  fIdled.clear();
  // Contexts go after the widgets, which hold pointers to them as references. Only contexts made
  // by InitializeParameters are in this list; one added through AddParameterContextToBroadcastMap
  // alone remains its caller's to free.
  for (VXOParameterContext* c : fContexts) delete c;
  fContexts.clear();
  fBroadcastMap.clear();
}

// ---- drawing goes to the UI

void VXOPlugInUIWidgetHost::IdleWidgets() {
  for (KDXWidget* w : fIdled) w->Idle();
}

void VXOPlugInUIWidgetHost::QueryNeutralColor(RGBColor& c) { fUI->QueryNeutralColor(c); }
void VXOPlugInUIWidgetHost::FocusBacking() { fUI->FocusDrawing(); }
void VXOPlugInUIWidgetHost::UnfocusBacking() { fUI->UnfocusDrawing(); }
void VXOPlugInUIWidgetHost::AccumulateGraphicUpdates() { fUI->AccumulateGraphicUpdates(); }
void VXOPlugInUIWidgetHost::FlushGraphicUpdates() { fUI->FlushGraphicUpdates(); }
void VXOPlugInUIWidgetHost::BoundedFlush(const KDXRect& r) { fUI->FlushDrawingCache(ToVXO(r)); }
void VXOPlugInUIWidgetHost::NeutralizeBackground(const KDXRect& r) { fUI->NeutralizeBackground(ToVXO(r)); }

void VXOPlugInUIWidgetHost::GenericParameterTouch(void* reference) {
  if (auto* c = static_cast<VXOParameterContext*>(reference)) fUI->Touch(c->parameterIndex);
}

void VXOPlugInUIWidgetHost::GenericParameterRelease(void* reference) {
  if (auto* c = static_cast<VXOParameterContext*>(reference)) fUI->Release(c->parameterIndex);
}

// ---- building

void VXOPlugInUIWidgetHost::BuildWidgets() {
  if (fDITLId == -1)
    ParseAreaList();
  else
    ParseDITL();
}

bool VXOPlugInUIWidgetHost::InitializeWidgets() {
  // A second call must not build again, or the widgets would be recorded twice.
  if (fBuilt) return true;
  // Set before BuildWidgets so that the size is in place while the creators run. It is a global
  // and keeps this value afterwards.
  gStandardGUIFontSize = 9;
  Freeze();
  FocusBacking();
  BuildWidgets();
  UnfocusBacking();
  // The union is known only once the widgets are built, so the bounds are set here and not before.
  SetBounds(fUnion);
  fActiveBounds = fUnion;
  Unfreeze();
  fBuilt = true;
  return true;
}

void VXOPlugInUIWidgetHost::GrowBounds(const KDXRect& r) {
  // The first rectangle is taken whole, since a minimum against the initial fUnion could keep an
  // edge that belongs to no widget. Later ones widen it: 10, 20, 120, 40 joined with 30, 5, 60, 90
  // (top, left, right, bottom) gives 10, 5, 120, 90.
  if (!fHasUnion) {
    fUnion = r;
    fHasUnion = true;
    return;
  }
  fUnion.top = std::min(fUnion.top, r.top);
  fUnion.left = std::min(fUnion.left, r.left);
  fUnion.right = std::max(fUnion.right, r.right);
  fUnion.bottom = std::max(fUnion.bottom, r.bottom);
}

void VXOPlugInUIWidgetHost::Record(KDXWidget* widget, long row, UInt32 tag, bool growsBounds) {
  // fRows, fTags and fMade grow together and share one index; InitializeParameters and FindWidget
  // rely on fRows[n] being the row of fMade[n].
  fRows.push_back(row);
  fTags.push_back(tag);
  fMade.push_back(widget);
  const VXOWidgetDescriptor& d = fDescriptors[row];
  // A widget with meters is idled even when its row does not ask for it.
  if (d.idle != 0 || d.meterCount > 0) fIdled.push_back(widget);
  if (growsBounds) {
    KDXRect r;
    // The widget is asked for its bounds because they may differ from the rectangle it was made
    // with.
    widget->QueryWidgetBounds(r);
    GrowBounds(r);
  }
}

long VXOPlugInUIWidgetHost::FindRow(UInt32 id) const {
  if (fDescriptors == nullptr) return -1;
  // A row with id 0 ends the table, so 0 cannot be used as a widget's id.
  for (long i = 0; fDescriptors[i].id != 0; ++i)
    if (fDescriptors[i].id == id) return i;
  return -1;
}

KDXWidget* VXOPlugInUIWidgetHost::Make(long row, const KDXRect& r, void* configuration) {
  const VXOWidgetDescriptor& d = fDescriptors[row];
  VXOWidgetCreationProc creator = LookupRegisteredWidgetCreationProc(d.kind);
  if (creator == nullptr) return nullptr;
  return creator(r, KDXString(d.name != nullptr ? d.name : ""), this, configuration);
}

void VXOPlugInUIWidgetHost::ParseDITL() {
  const VXOPoint origin = fUI->QueryUIOrigin();
  Handle list = GetResource('DITL', fDITLId);
  KDXAssertText(list != nullptr, "fItemTemplate != NULL", "Loading Template for VXOPlugInUIWidgetHost");
  if (list == nullptr) return;
  // The reader gets a raw pointer into the handle's block, so the block must not move while it is
  // in use.
  HLock(list);
  // The reader stops at the resource's end: a count or an item length
  // that runs past it ends the list there.
  std::vector<KDXDITLItem> items;
  // A short resource is logged but not refused: the items read before the end still become
  // widgets.
  if (!KDXReadDITLItems(reinterpret_cast<const UInt8*>(*list), size_t(GetHandleSize(list)), items))
    dprintf_level(0, "VXOPlugInUIWidgetHost: 'DITL' %d ends inside its items; %d read\n", int(fDITLId),
                  int(items.size()));
  gCursor.Busy();
  for (const KDXDITLItem& item : items) {
    gCursor.Step(1);
    // The mask removes the high bit, which marks a disabled item, so types 0x88 and 0x08 both
    // compare as 0x08.
    if ((item.type & 0x7F) != kKDXDITLStaticText) continue;
    const UInt32 tag = KDXDITLItemTag(item);
    const long row = FindRow(tag);
    // Items whose tag has no row are passed over without a message, and the kind is checked
    // against the range before it is used for a creator lookup.
    if (row < 0 || fDescriptors[row].kind >= kVXOWidgetKindCount) continue;
    KDXRect r = item.bounds;
    // Item bounds are relative to the UI, so its origin is added to place the widget in the
    // window.
    r.Offset(origin.h, origin.v);
    KDXWidget* w = Make(row, r, fDescriptors[row].configuration);
    if (w != nullptr) Record(w, row, fDescriptors[row].id);
  }
  gCursor.Done();
  gCursor.Arrow();
  HUnlock(list);
  ReleaseResource(list);
}

void VXOPlugInUIWidgetHost::ParseAreaList() {
  const VXOPoint origin = fUI->QueryUIOrigin();
  VXOPlugIn* plugin = fUI->QueryPlugIn();
  gCursor.Busy();
  // The list ends at a tag of 0, and a null list makes no widgets.
  for (const KDXControlAreaDescriptor* a = fAreas; a != nullptr && a->tag != 0; ++a) {
    gCursor.Step(1);
    const long row = FindRow(a->tag);
    if (row < 0 || fDescriptors[row].kind >= kVXOWidgetKindCount) continue;
    const VXOWidgetDescriptor& d = fDescriptors[row];
    // Areas carry width and height, which become edges: top 10, left 20, width 100, height 30 at
    // origin v 5, h 8 gives top 15, left 28, right 128, bottom 45.
    const KDXRect r(a->top + origin.v, a->left + origin.h, a->left + a->width + origin.h,
                    a->top + a->height + origin.v);
    // A knob laid out by areas takes the plug-in's own range for its
    // first parameter, on a copy of the row's block.
    VXOParameterControlParams copy{};
    void* configuration = d.configuration;
    if (d.kind == kVXOKnobKind && d.parameterCount > 0 && d.parameters != nullptr && configuration != nullptr) {
      // The cast requires that a knob row's configuration be a VXOParameterControlParams. The
      // table's own block stays untouched, so rows sharing it are not affected.
      copy = *static_cast<VXOParameterControlParams*>(configuration);
      // Without a plug-in or a known nickname the index is -1 and the copy keeps the values from
      // the table.
      const int32_t p = plugin != nullptr ? plugin->QueryNthParameterFromNickname(d.parameters[0]) : -1;
      if (p >= 0) {
        copy.minimum = plugin->QueryNthParameterMinValue(p);
        copy.maximum = plugin->QueryNthParameterMaxValue(p);
        copy.initial = plugin->QueryNthParameterDefaultValue(p);
        copy.step = plugin->QueryNthParameterStep(p);
      }
      // The copy lives only for this pass of the loop, so a knob creator must read the block and
      // not keep its address.
      configuration = &copy;
    }
    KDXWidget* w = Make(row, r, configuration);
    if (w != nullptr) Record(w, row, d.id);
  }
  gCursor.Done();
  gCursor.Arrow();
}

// ---- binding

bool VXOPlugInUIWidgetHost::InitializeParameters() {
  VXOPlugIn* plugin = fUI->QueryPlugIn();
  if (plugin == nullptr) {
    dprintf_level(0, "myPlugIn is null when trying to InitializeParameters in VXOWidgetBasedPlugInUI\n");
    return false;
  }
  VXOPlugInType* type = plugin->QueryPlugInType();
  if (type == nullptr) {
    dprintf_level(0, "myPlugInType is null when trying to InitializeParameters in VXOWidgetBasedPlugInUI\n");
    return false;
  }
  // Before InitializeWidgets has run this loop has nothing to walk, and the method returns true
  // with nothing bound.
  for (size_t n = 0; n < fMade.size(); ++n) {
    KDXWidget* w = fMade[n];
    const VXOWidgetDescriptor& d = fDescriptors[fRows[n]];
    for (SInt32 k = 0; d.parameters != nullptr && k < d.parameterCount; ++k) {
      const int32_t index = type->QueryNthParameterFromNickname(d.parameters[k]);
      if (index < 0) {
        // An unused nickname leaves a gap: the slot gets no context, and later slots keep their
        // own numbers.
        if (d.parameters[k] == kVXOUnusedNickname) continue;
        dprintf_level(0, "Could not find parameter '%s' for parameter %d of widget %d\n",
                      NicknameText(d.parameters[k]).text, int(k), int(n));
        return false;
      }
      auto* context = new (std::nothrow) VXOParameterContext{index, fUI, k, w, nullptr};
      KDXAssertText(context != nullptr, "pctxt != NULL", "Trying to allocate memory for a VXOParameterContext");
      // Slot 0 brings the single-value helper with its context. The multi-value helper is set at
      // slot 1, so a widget with one parameter does without it, and higher slots only add their
      // data.
      if (k == 0) w->SetGenericParameterHelper(VXOGenericParameterHelper, context);
      if (k == 1) w->SetMultiGenericParameterHelper(VXOMultiGenericParameterHelper);
      if (k > 0) w->SetNthGenericParameterData(k, context);
      fContexts.push_back(context);
      AddParameterContextToBroadcastMap(context);
    }
    for (SInt32 m = 0; d.meters != nullptr && m < d.meterCount; ++m) {
      const int32_t index = type->QueryNthMeterFromNickname(d.meters[m]);
      if (index < 0) {
        if (d.meters[m] == kVXOUnusedNickname) continue;
        dprintf_level(0, "Could not find meter '%s' for meter slot %d of widget %d\n", NicknameText(d.meters[m]).text,
                      int(m), int(n));
        return false;
      }
      // Meters need no context: the widget gets the plug-in's meter itself and is idled by way of
      // Record.
      w->SetNthGenericMeter(m, plugin->QueryNthMeter(index));
    }
  }
  return true;
}

void VXOPlugInUIWidgetHost::InitializeWidgetParameterValues() {
  VXOPlugIn* plugin = fUI->QueryPlugIn();
  AccumulateGraphicUpdates();
  // BroadcastParameterUpdate has its own accumulate and flush pair, which nests inside this one.
  // With no plug-in the count is 0 and the brackets still balance.
  fUI->BeginMultiparameterUpdate();
  const int32_t n = plugin != nullptr ? plugin->GetNumberOfParameters() : 0;
  for (int32_t i = 0; i < n; ++i) BroadcastParameterUpdate(i, plugin->QueryNthParameterValue(i));
  fUI->EndMultiparameterUpdate();
  FlushGraphicUpdates();
}

void VXOPlugInUIWidgetHost::Deliver(long index, double value) {
  // An index nobody is bound to gives an empty range, so the change is simply dropped.
  auto range = fBroadcastMap.equal_range(index);
  for (auto it = range.first; it != range.second; ++it) {
    VXOParameterContext* c = it->second;
    // Shown without being reported back to the plug-in.
    if (c->widget != nullptr) c->widget->SetGenericParameterValue(c->slot, value, 0);
    if (c->callback != nullptr) c->callback(c, value);
  }
}

void VXOPlugInUIWidgetHost::BroadcastParameterUpdate(long index, double value) {
  AccumulateGraphicUpdates();
  Deliver(index, value);
  FlushGraphicUpdates();
}

void VXOPlugInUIWidgetHost::BroadcastParameterUpdates(long count, const long* indices, const double* values) {
  AccumulateGraphicUpdates();
  // One accumulate and flush pair covers the whole batch, instead of one for each change.
  for (long i = 0; i < count; ++i) Deliver(indices[i], values[i]);
  FlushGraphicUpdates();
}

void VXOPlugInUIWidgetHost::SetSampleRate(const double& rate) {
  AccumulateGraphicUpdates();
  for (KDXWidget* w : fMade) w->SetSampleRate(float(rate));
  FlushGraphicUpdates();
}

KDXWidget* VXOPlugInUIWidgetHost::FindWidget(UInt32 id) {
  // Goes by creation order through the made widgets, so a row whose widget could not be made is
  // not found.
  for (size_t n = 0; n < fMade.size(); ++n)
    if (fDescriptors[fRows[n]].id == id) return fMade[n];
  return nullptr;
}

void VXOPlugInUIWidgetHost::AddParameterContextToBroadcastMap(VXOParameterContext* context) {
  // A multimap keeps equal keys in insertion order.
  fBroadcastMap.emplace(context->parameterIndex, context);
}

bool VXOPlugInUIWidgetHost::QueryIsIdled(const KDXWidget* w) const {
  return std::find(fIdled.begin(), fIdled.end(), w) != fIdled.end();
}
