/*
 * Runs a plug-in UI through a widget host that Initialize creates, handing it events, drawing,
 * idling and parameter changes. Event, idle and draw calls do nothing until Initialize has
 * succeeded. The generic variant only swaps in another widget host, whose BuildWidgets reads the
 * plug-in's parameters, picks a switch, popup or knob for each, and makes them through
 * gWidgetCreatorProcs in a centred grid. The functions at the end register that generic UI and
 * choose between it and a type's own.
 */
#include "pluginui/VXOWidgetBasedPlugInUI.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "console/KDXConsoleValueFormatters.h"
#include "framework/KDXImage.h"
#include "framework/KDXMenu.h"
#include "framework/TCursor.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInType.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXWidget.h"

namespace {

KDXPoint ToKDX(const VXOPoint& p) { return KDXPoint(p.h, p.v); }
// KDXRect takes top, left, right, bottom, with right before bottom; the grid code below relies on
// the same order.
KDXRect ToKDX(const VXORect& r) { return KDXRect(r.top, r.left, r.right, r.bottom); }

// A parameter with this nickname gets no control in the generic grid.
constexpr UInt32 kBypassNickname = 'mbyp';
constexpr UInt32 kBevelId = 'bevl';
const RGBColor kKnobGreen{0, 0xFFFF, 0};
constexpr SInt32 kSwitchGreen = 3;
constexpr SInt32 kIndexedType = 2;
constexpr SInt32 kLogType = 1;

// Answers null when memory runs out. The new UI has no widget host until its Initialize is called.
VXOPlugInUI* MakeGenericUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment) {
  return new (std::nothrow) VXOGenericUI(plugin, environment);
}

}  // namespace

// ---- VXOWidgetBasedPlugInUI

VXOWidgetBasedPlugInUI::VXOWidgetBasedPlugInUI(long ditlId, VXOWidgetDescriptor* descriptors, VXOPlugIn* plugin,
                                               VXOPlugInEnvironment* environment)
    : VXOPlugInUI(plugin, environment), fDITLId(ditlId), fDescriptors(descriptors), fAreas(nullptr) {}

// The id of -1 is the mark by which Initialize takes the control areas instead of a DITL.
VXOWidgetBasedPlugInUI::VXOWidgetBasedPlugInUI(KDXControlAreaDescriptor* areas, VXOWidgetDescriptor* descriptors,
                                               VXOPlugIn* plugin, VXOPlugInEnvironment* environment)
    : VXOPlugInUI(plugin, environment), fDITLId(-1), fDescriptors(descriptors), fAreas(areas) {}

// The widget host holds a pointer back to this UI, so it is deleted here, while the base part
// still exists.
VXOWidgetBasedPlugInUI::~VXOWidgetBasedPlugInUI() {
  delete fWidgetHost;
  fWidgetHost = nullptr;
}

VXOPlugInUIWidgetHost* VXOWidgetBasedPlugInUI::CreateWidgetHost(long ditlId, VXOWidgetDescriptor* descriptors) {
  return new (std::nothrow) VXOPlugInUIWidgetHost(ditlId, descriptors, this);
}

VXOPlugInUIWidgetHost* VXOWidgetBasedPlugInUI::CreateWidgetHost(KDXControlAreaDescriptor* areas,
                                                                VXOWidgetDescriptor* descriptors) {
  return new (std::nothrow) VXOPlugInUIWidgetHost(areas, descriptors, this);
}

// The host is made here and not in the constructor, because a virtual call from a constructor
// would miss a subclass's CreateWidgetHost. Each step runs only if those before it succeeded:
// widgets, the subclass's adjustments, parameter binding, then initial values. A repeated call
// keeps the existing host.
bool VXOWidgetBasedPlugInUI::Initialize() {
  bool ok = VXOPlugInUI::Initialize();
  if (fWidgetHost == nullptr)
    fWidgetHost = fDITLId == -1 ? CreateWidgetHost(fAreas, fDescriptors) : CreateWidgetHost(fDITLId, fDescriptors);
  ok = ok && fWidgetHost != nullptr && fWidgetHost->InitializeWidgets();
  ok = ok && PreParameterInitialization();
  if (ok) {
    ok = fWidgetHost->InitializeParameters();
    if (ok) fWidgetHost->InitializeWidgetParameterValues();
  }
  fInitialized = ok;
  return ok;
}

void VXOWidgetBasedPlugInUI::SetSampleRate(const double& rate) {
  if (Usable()) fWidgetHost->SetSampleRate(rate);
}

// Needs only the host, not a finished Initialize, so an origin set in between still reaches it.
void VXOWidgetBasedPlugInUI::SetUIOrigin(int32_t h, int32_t v) {
  VXOPlugInUI::SetUIOrigin(h, v);
  if (fWidgetHost != nullptr) fWidgetHost->SetOrigin(KDXPoint(h, v));
}

void VXOWidgetBasedPlugInUI::QueryBounds(VXORect& bounds) {
  if (!Usable()) {
    VXOPlugInUI::QueryBounds(bounds);
    return;
  }
  KDXRect r;
  fWidgetHost->QueryActiveBounds(r);
  bounds = VXORect{r.top, r.left, r.right, r.bottom};
}

bool VXOWidgetBasedPlugInUI::HandleMouseDown(const VXOPoint& where) {
  if (!Usable()) return false;
  // A result of -1, which is 0xFFFF as a UInt16, means that no widget took the click; 0 is a valid
  // widget number.
  const short hit = fWidgetHost->HitTestWidgets(nullptr, ToKDX(where));
  if (UInt16(hit) == 0xFFFF) return false;
  HandleWidgetHit(hit);
  return true;
}

bool VXOWidgetBasedPlugInUI::HandleMouseWheel(const VXOPoint& where, int32_t modifiers, int32_t axis, int32_t delta,
                                              bool directionInverted) {
  if (!Usable()) return false;
  return UInt16(fWidgetHost->HitTestWidgetsWheel(ToKDX(where), modifiers, axis, delta, directionInverted)) != 0xFFFF;
}

bool VXOWidgetBasedPlugInUI::HandleKeyDown(int32_t key, int16_t modifiers) {
  return Usable() && fWidgetHost->HandleWidgetKeyDown(key, modifiers);
}

void VXOWidgetBasedPlugInUI::Idle() {
  if (!Usable()) return;
  // The meter data is refreshed first so that widgets idled next work from current readings.
  if (fPlugIn != nullptr) fPlugIn->RefreshMeterData();
  fWidgetHost->IdleWidgets();
}

bool VXOWidgetBasedPlugInUI::UpdateMouseCursor(const VXOPoint& where) {
  if (!Usable()) return false;
  KDXPoint p = ToKDX(where);
  return fWidgetHost->SetCursor(p);
}

void VXOWidgetBasedPlugInUI::Draw(const VXORect& area) {
  if (!Usable()) return;
  // The background goes down before the widgets, which it would otherwise paint over.
  NeutralizeBackground(area);
  fWidgetHost->DrawWidgets();
}

// The accumulate and flush calls bracket the base class's work and the broadcast, and must stay
// paired even when the host is not usable.
void VXOWidgetBasedPlugInUI::UpdateParameterUI(int32_t index, double value) {
  AccumulateGraphicUpdates();
  VXOPlugInUI::UpdateParameterUI(index, value);
  if (Usable()) fWidgetHost->BroadcastParameterUpdate(index, value);
  FlushGraphicUpdates();
}

void VXOWidgetBasedPlugInUI::UpdateParametersUI(int32_t count, const int32_t* indexes, const double* values) {
  AccumulateGraphicUpdates();
  VXOPlugInUI::UpdateParametersUI(count, indexes, values);
  if (Usable() && count > 0) {
    // The host takes long indexes, which are wider than int32_t on 64-bit Unix-like systems, so
    // they are copied, not cast. The count test above keeps a negative count from becoming a huge
    // vector size.
    std::vector<long> wide(indexes, indexes + count);
    fWidgetHost->BroadcastParameterUpdates(count, wide.data(), values);
  }
  FlushGraphicUpdates();
}

void VXOWidgetBasedPlugInUI::NeutralizeBackground(const VXORect& area) {
  if (fBackgroundImage == nullptr || fWidgetHost == nullptr) {
    VXOPlugInUI::NeutralizeBackground(area);
    return;
  }
  KDXRect bounds;
  // The image is given the widget host's whole bounds along with the area to restore, not the area
  // alone.
  fWidgetHost->QueryBounds(bounds);
  fBackgroundImage->Draw(bounds, ToKDX(area));
}

// A first attachment finds the host unfrozen and leaves it so; only an earlier detachment calls
// for Unfreeze.
void VXOWidgetBasedPlugInUI::SetUIHost(VXOPlugInUIHost* host) {
  VXOPlugInUI::SetUIHost(host);
  if (fWidgetHost == nullptr) return;
  if (host == nullptr)
    fWidgetHost->Freeze();
  else if (fWidgetHost->IsFrozen() != 0)
    fWidgetHost->Unfreeze();
}

// ---- VXOGenericUI

VXOGenericUI::VXOGenericUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment)
    : VXOWidgetBasedPlugInUI(0L, nullptr, plugin, environment) {}

// The generic UI passes DITL id 0, not -1, so Initialize reaches this overload. Both arguments are
// ignored because the rows are built from the parameters.
VXOPlugInUIWidgetHost* VXOGenericUI::CreateWidgetHost(long, VXOWidgetDescriptor*) {
  return new (std::nothrow) VXOGenericUIWidgetHost(this);
}

VXOGenericUIWidgetHost::VXOGenericUIWidgetHost(VXOPlugInUI* ui) : VXOPlugInUIWidgetHost(0L, nullptr, ui) {}

VXOGenericUIWidgetHost::~VXOGenericUIWidgetHost() {
  // The widgets go first: they may still read their rows while leaving.
  for (KDXWidget* w : fMade) RemoveWidget(w);
  // The lists are emptied so that the base destructor finds no widget already removed.
  fMade.clear();
  fIdled.clear();
  delete[] fDescriptors;
  fDescriptors = nullptr;
}

// Lays out cells at a pitch of 49 by 59, each 44 wide and 55 high. The index p runs over
// parameters and s over occupied cells, so the bypass leaves no gap.
void VXOGenericUIWidgetHost::BuildWidgets() {
  VXOPlugIn* plugin = fUI->QueryPlugIn();
  if (plugin == nullptr) return;
  const VXOPoint origin = fUI->QueryUIOrigin();
  const SInt32 n = plugin->GetNumberOfParameters();
  SInt32 c = plugin->QueryGenericParamColumns();
  if (c <= 0) c = 8;
  // Half the full grid width: 8 columns give (392 + 15) / 2 = 203. Below 130 the margin grows
  // instead, so 4 columns give 105, then m = 30 and w = 130.
  SInt32 w = (49 * c + 15) / 2;
  SInt32 m = 10;
  if (w < 130) {
    m = 135 - w;
    w = 130;
  }
  // Row 0 the bevel, one row per parameter, then the end row.
  delete[] fDescriptors;
  // The parentheses zero every row, which gives the last one the id 0 that ends the table.
  // Parameter p owns row p + 1.
  fDescriptors = new VXOWidgetDescriptor[size_t(n) + 2]();
  // Sized once before the loop, because rows keep pointers into this vector and a reallocation
  // would leave them dangling.
  fNicknames.assign(size_t(n), 0);
  fDescriptors[0].id = kBevelId;
  fDescriptors[0].kind = kVXOBevelKind;
  fDescriptors[0].name = "OuterBounds";
  KDXWidget* bevel = gWidgetCreatorProcs[kVXOBevelKind](KDXRect(0, 0, 1, 1), KDXString("OuterBounds"), this, nullptr);
  if (bevel != nullptr) Record(bevel, 0, kBevelId, false);

  gCursor.Busy();
  SInt32 s = 0;
  for (SInt32 p = 0; p < n; ++p) {
    gCursor.Step(1);
    const SInt32 r = s / c, k = s % c;
    // The parameters left from this row on, the bypass not counted.
    const SInt32 q = n - c * r - 1;
    // A short first row is centred on 130: with q = 3, m = (265 - 147) / 2 = 59, so the cells span
    // 59 to 201.
    if (r == 0) {
      if (q < c && 49 * q + 15 <= 260) m = q == 0 ? 108 : (265 - 49 * q) / 2;
    } else if (q < c) {
      // A short later row is centred on w: with 11 parameters including a bypass, 8 columns and r
      // = 1, q is 2 and m = 203 - 46 = 157, so two cells span 157 to 250.
      m = w - (49 * q - 5) / 2;
    }
    KDXRect cell(59 * r + 10, 49 * k + m, 49 * k + m + 44, 59 * r + 65);
    const UInt32 nickname = plugin->QueryNthParameterNickname(p);
    if (nickname == kBypassNickname) continue;

    VXOWidgetDescriptor& row = fDescriptors[p + 1];
    fNicknames[size_t(p)] = nickname;
    VXOParameterControlParams knob{};
    // Frees the mapper at the end of the pass unless a popup was made and took it.
    std::unique_ptr<KDXVXOPlugInNameMapper> mapper;
    const SInt32 type = plugin->QueryNthParameterType(p);
    const double maximum = plugin->QueryNthParameterMaxValue(p);
    // An indexed parameter with maximum 1 has just the values 0 and 1, which a switch can show.
    if (type == kIndexedType && maximum == 1.0) {
      static const SInt32 kSwitchColour = kSwitchGreen;
      row.kind = kVXOInOutButtonKind;
      row.configuration = const_cast<SInt32*>(&kSwitchColour);
      cell.top += 10;
      cell.bottom -= 10;
    } else if (type == kIndexedType) {
      row.kind = kVXOPopupSelectorKind;
      // Values start at 0, so a maximum of 4 needs 5 entries.
      mapper.reset(new KDXVXOPlugInNameMapper(plugin, p, long(maximum) + 1));
      row.configuration = mapper.get();
      cell.top += 20;
      cell.bottom -= 20;
    } else {
      row.kind = kVXOKnobKind;
      knob.colour = &kKnobGreen;
      knob.minimum = plugin->QueryNthParameterMinValue(p);
      knob.maximum = maximum;
      knob.initial = plugin->QueryNthParameterDefaultValue(p);
      knob.step = plugin->QueryNthParameterStep(p);
      knob.scaleFactor = 512.0;
      // The parameter's type number is used directly as the scale type, so the two numberings must
      // agree.
      knob.scaleType = KDXScaleType(type);
      knob.calibrationFiducial = std::pow(10.0, -3.5);
      knob.calibrationScaler = 1.0;
      knob.calibrationStep = std::pow(10.0, 0.5);
      knob.ticksPerStep = 10.0;
      knob.labeler = type == kLogType ? _logValueHelper : _linValueHelper;
      knob.textConverter = type == kLogType ? _logTextConverter : _freqTextConverter;
      knob.showValue = 1;
      row.configuration = &knob;
    }
    char name[256] = {0};
    plugin->QueryNthParameterName(p, name, sizeof name);
    name[sizeof name - 1] = 0;
    row.id = nickname;
    row.name = name;
    row.parameterCount = 1;
    row.parameters = &fNicknames[size_t(p)];
    cell.Offset(origin.h, origin.v);
    KDXWidget* made = gWidgetCreatorProcs[row.kind](cell, KDXString(name), this, row.configuration);
    // The popup took its mapper over.
    if (made != nullptr && row.kind == kVXOPopupSelectorKind) mapper.release();
    // The grid's cells are 44 wide, and so are their texts.
    if (auto* knob = dynamic_cast<KDXKnobWidget*>(made)) knob->SetFitsToCell(1);
    // Record runs while the row still has its name and configuration; both are cleared next
    // because they point at locals of this pass.
    if (made != nullptr) Record(made, p + 1, nickname);
    row.name = nullptr;
    row.configuration = nullptr;
    // Advances even if no widget was made, so a failure leaves an empty cell and the rest keep
    // their places.
    ++s;
  }
  gCursor.Done();

  KDXRect outer;
  if (s == 0) {
    // With no controls the bevel is a strip one unit high.
    outer = KDXRect(origin.v + 1, origin.h, 300, origin.v + 2);
  } else {
    outer = fUnion;
    outer.top = origin.v;
    outer.left = origin.h;
    outer.right += 10;
    outer.bottom += 10;
  }
  // This limits the right edge: at origin 0, controls ending at 201 give 211, raised to 260, which
  // matches the centring on 130.
  if (outer.right < 260) outer.right = 260;
  if (bevel != nullptr) bevel->SetWidgetBounds(outer);
  fUnion = outer;
  fHasUnion = true;
}

// ---- KDXVXOPlugInNameMapper

long KDXVXOPlugInNameMapper::BuildMenu(KDXMenu* menu) {
  if (menu == nullptr) return 0;
  // Emptying the menu first keeps a rebuild from adding the entries twice.
  menu->TrimMenuTo(0);
  for (SInt32 i = 0; i < fEntryCount; ++i) {
    char text[255] = {0};
    if (fPlugIn != nullptr) fPlugIn->QueryNthParameterValueString(fParameterIndex, double(i), text, sizeof text);
    text[sizeof text - 1] = 0;
    // Value i becomes item i + 1, so value 0 is item 1. Without a plug-in the items are added
    // blank and the numbering holds.
    menu->AddItem(short(i + 1), KDXString(text), false);
  }
  return fEntryCount;
}

// ---- installation and the node's UI

void VXOInstallGenericUI() { VXOSetGenericUIMaker(MakeGenericUI); }

// A null node, plug-in or type all end in the one null test. Index 0 asks for the type's first own
// UI and -1 for the generic one.
VXOPlugInUI* VXOCreateUIForNode(VXOPlugInNode* node) {
  VXOPlugIn* plugin = node != nullptr ? node->QueryPlugin() : nullptr;
  VXOPlugInType* type = plugin != nullptr ? plugin->QueryPlugInType() : nullptr;
  if (type == nullptr) return nullptr;
  const bool own = type->QueryNumberOfVendorSuppliedUIs() != 0 && !KDXIsControlKeyDown();
  return type->CreateNthUITypeForPlugIn(own ? 0 : -1, plugin);
}
