/*
 * Joins a plug-in's editor to the plug-in it controls and to the host that shows it. Edits and
 * snapshot requests go straight to the plug-in, while parameter changes come back through a
 * handler registered with the environment, then the editor, then its host. Editor and host hold
 * plain pointers to each other, so hosting, replacing and destroying must clear them in the right
 * order. Drawing and input do nothing in the base classes and are left to subclasses.
 */
#include "hosting/VXOPlugInUI.h"

#include <set>

#include "framework/KDXScreenUpdates.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"

namespace {

// Built on first use, so it exists before the first UI registers; it holds addresses only and owns
// nothing.
std::set<const VXOPlugInUI*>& LiveUIs() {
  static std::set<const VXOPlugInUI*> live;
  return live;
}

}  // namespace

// ---- VXOPlugInUI's C table

const VXOPlugInUIServerTable VXOPlugInUI::gServerTable = {
#define VXO_TABLE_ENTRY(entry, op, result, params, args) &VXOPlugInUI::entry,
    VXO_PLUGIN_UI_SERVER_ENTRIES(VXO_TABLE_ENTRY, VXO_TABLE_ENTRY)
#undef VXO_TABLE_ENTRY
};
// Checks the number of entries, not their order: an entry added to or dropped from the list stops
// the build here.
static_assert(sizeof(VXOPlugInUIServerTable) == 41 * sizeof(void*), "41 entries");

#define VXO_DEFINE_ENTRY(entry, op, result, params, args) \
  result VXOPlugInUI::entry params { return o->op args; }
// Entries the list passes to its second macro get no generated forwarder; their bodies are written
// by hand below.
#define VXO_SKIP_ENTRY(entry, op, result, params, args)
VXO_PLUGIN_UI_SERVER_ENTRIES(VXO_DEFINE_ENTRY, VXO_SKIP_ENTRY)
#undef VXO_DEFINE_ENTRY
#undef VXO_SKIP_ENTRY

VXOPlugIn* VXOPlugInUI::sQueryPlugIn(VXOPlugInUI* o) { return o->QueryPlugIn(); }
// Accepts null, unlike the generated forwarders, which call through o unchecked.
void VXOPlugInUI::sDelete(VXOPlugInUI* o) {
  if (o != nullptr) o->Delete();
}

// ---- VXOPlugInUI

VXOPlugInUI::VXOPlugInUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment)
    : VXOPlugInAPIObject(&gServerTable),
      fPlugIn(plugin),
      fParameterHandler(new VXOPlugInUIParameterHandler(plugin, this)),
      fEnvironment(environment) {
  LiveUIs().insert(this);
  // Without an environment the handler still exists but is registered nowhere.
  if (fEnvironment != nullptr) fEnvironment->AddParameterHandler(fParameterHandler);
}

// The address leaves the live set first, so IsValidObject is already false during the rest. The
// host must forget this UI, or its own destructor would delete it again. The handler is
// unregistered before it is deleted so that the environment keeps no dangling pointer.
VXOPlugInUI::~VXOPlugInUI() {
  LiveUIs().erase(this);
  if (fHost != nullptr) fHost->RemoveHostedUI();
  if (fEnvironment != nullptr) fEnvironment->RemoveParameterHandler(fParameterHandler);
  delete fParameterHandler;
}

// Compares the address without dereferencing it, so it can be asked about a UI that is already
// gone.
bool VXOPlugInUI::IsValidObject(const VXOPlugInUI* ui) { return ui != nullptr && LiveUIs().count(ui) != 0; }

// Leaves fInitialized unchanged. SetHostedUI tests that flag, so an override that builds content
// must set it or be run again at the next hosting.
bool VXOPlugInUI::Initialize() { return true; }
bool VXOPlugInUI::QueryIsInitialized() { return fInitialized; }
void VXOPlugInUI::SetSampleRate(const double&) {}
void VXOPlugInUI::SetUIOrigin(int32_t h, int32_t v) {
  fOriginH = h;
  fOriginV = v;
}
void VXOPlugInUI::QueryBounds(VXORect& bounds) { bounds = VXORect{0, 0, 0, 0}; }
bool VXOPlugInUI::HandleMouseDown(const VXOPoint&) { return false; }
bool VXOPlugInUI::HandleMouseWheel(const VXOPoint&, int32_t, int32_t, int32_t, bool) { return false; }
bool VXOPlugInUI::HandleKeyDown(int32_t, int16_t) { return false; }
void VXOPlugInUI::Idle() {}
bool VXOPlugInUI::UpdateMouseCursor(const VXOPoint&) { return false; }
void VXOPlugInUI::Draw(const VXORect&) {}

void VXOPlugInUI::UpdateParameterUI(int32_t index, double value) {
  if (fHost != nullptr) fHost->ParameterUpdated(index, value);
}

// Sends one host call per pair, in array order: indexes {4, 7} with values {0.5, 1.0} give (4,
// 0.5), then (7, 1.0). It bypasses UpdateParameterUI, so a subclass that reacts there must handle
// batches here too.
void VXOPlugInUI::UpdateParametersUI(int32_t count, const int32_t* indexes, const double* values) {
  if (fHost == nullptr || indexes == nullptr || values == nullptr) return;
  for (int32_t i = 0; i < count; ++i) fHost->ParameterUpdated(indexes[i], values[i]);
}

VXOPlugInSnapshot* VXOPlugInUI::QueryParameterSnapshot() { return fPlugIn->QueryParameterSnapshot(); }

void VXOPlugInUI::SetParametersFromSnapshot(VXOPlugInSnapshot* snapshot) {
  // Must stay a named object: it lives until return and so also covers EndMultiparameterUpdate.
  const KDXScreenUpdateHold hold;
  BeginMultiparameterUpdate();
  fPlugIn->SetParametersFromSnapshot(snapshot);
  EndMultiparameterUpdate();
}

VXOPlugInSnapshot* VXOPlugInUI::QueryFactorySnapshot() { return fPlugIn->QueryFactorySnapshot(); }
bool VXOPlugInUI::CompareSnapshots(VXOPlugInSnapshot* a, VXOPlugInSnapshot* b) { return fPlugIn->CompareSnapshots(a, b); }
bool VXOPlugInUI::CompareSnapshot(VXOPlugInSnapshot* s) { return fPlugIn->CompareSnapshot(s); }

bool VXOPlugInUI::SetUIBounds(const VXORect& bounds) { return fHost != nullptr && fHost->SetUIBounds(bounds); }
void VXOPlugInUI::FocusDrawing() {
  if (fHost != nullptr) fHost->FocusBacking();
}
void VXOPlugInUI::UnfocusDrawing() {
  if (fHost != nullptr) fHost->UnfocusBacking();
}
void VXOPlugInUI::FlushDrawingCache(const VXORect& area) {
  if (fHost != nullptr) fHost->BoundedFlush(area);
}
// Without a host the colour keeps the caller's value, so set a fallback before asking.
void VXOPlugInUI::QueryNeutralColor(RGBColor& colour) {
  if (fHost != nullptr) fHost->QueryNeutralColor(colour);
}
void VXOPlugInUI::NeutralizeBackground(const VXORect& area) {
  if (fHost != nullptr) fHost->NeutralizeBackground(area);
}
void VXOPlugInUI::AccumulateGraphicUpdates() {
  if (fHost != nullptr) fHost->AccumulateGraphicUpdates();
}
void VXOPlugInUI::FlushGraphicUpdates() {
  if (fHost != nullptr) fHost->FlushGraphicUpdates();
}
void VXOPlugInUI::BeginMultiparameterUpdate() {}
void VXOPlugInUI::EndMultiparameterUpdate() {}
VXOPoint VXOPlugInUI::QueryUIOrigin() { return VXOPoint{fOriginH, fOriginV}; }
bool VXOPlugInUI::QueryIsHostCached() { return fHost != nullptr && fHost->QueryIsHostCached(); }
// Sets this side only; attach through the host's SetHostedUI, which keeps both pointers in step.
void VXOPlugInUI::SetUIHost(VXOPlugInUIHost* host) { fHost = host; }

// Unlike fHost, fPlugIn is used without a null check, here and in the snapshot calls, so a UI
// needs a plug-in for its whole life.
void VXOPlugInUI::Touch(int32_t index) { fPlugIn->Touch(index); }
void VXOPlugInUI::Release(int32_t index) { fPlugIn->Release(index); }
void VXOPlugInUI::SetParameter(int32_t index, double value) { fPlugIn->SetParameter(index, value); }
void VXOPlugInUI::SetParameters(int32_t count, const int32_t* indexes, const double* values) {
  fPlugIn->SetParameters(count, indexes, values);
}
void VXOPlugInUI::SetMasterBypass(bool on) { fPlugIn->SetMasterBypass(on); }
bool VXOPlugInUI::QueryMasterBypass() { return fPlugIn->QueryMasterBypass(); }
void VXOPlugInUI::RememberCurrentPresetSelection(const KDXHierarchicalParamPopupSelection& selection) {
  fPlugIn->RememberCurrentPresetSelection(selection);
}
KDXHierarchicalParamPopupSelection VXOPlugInUI::GetCurrentPresetSelection() {
  return fPlugIn->GetCurrentPresetSelection();
}

// ---- VXOPlugInUIHost

const VXOPlugInUIHostServerTable VXOPlugInUIHost::gServerTable = {
#define VXO_TABLE_ENTRY(entry, op, result, params, args) &VXOPlugInUIHost::entry,
    VXO_PLUGIN_UI_HOST_SERVER_ENTRIES(VXO_TABLE_ENTRY, VXO_TABLE_ENTRY)
#undef VXO_TABLE_ENTRY
};
static_assert(sizeof(VXOPlugInUIHostServerTable) == 14 * sizeof(void*), "14 entries");

#define VXO_DEFINE_ENTRY(entry, op, result, params, args) \
  result VXOPlugInUIHost::entry params { return o->op args; }
VXO_PLUGIN_UI_HOST_SERVER_ENTRIES(VXO_DEFINE_ENTRY, VXO_DEFINE_ENTRY)
#undef VXO_DEFINE_ENTRY

VXOPlugInUIHost::VXOPlugInUIHost(WindowRef window) : VXOPlugInAPIObject(&gServerTable), fHostWindow(window) {}

// Deletes only the UI still hosted now; one replaced earlier through SetHostedUI was merely
// detached and remains its holder's to delete.
VXOPlugInUIHost::~VXOPlugInUIHost() {
  // The UI's destructor calls RemoveHostedUI, which forgets it here.
  if (VXOPlugInUI* ui = fHostedUI) ui->Delete();
}

// Setting the same UI again returns at once, without measuring it anew. Only this host's previous
// UI is detached, so a UI moving from another host must be taken off that one first.
void VXOPlugInUIHost::SetHostedUI(VXOPlugInUI* ui) {
  if (ui == fHostedUI) return;
  if (fHostedUI != nullptr) fHostedUI->SetUIHost(nullptr);
  fHostedUI = ui;
  if (ui == nullptr) {
    SetUIBounds(kVXOEmptyHostRect);
    return;
  }
  // Comes before Initialize so that the UI can already reach its host while building its content.
  ui->SetUIHost(this);
  if (!ui->QueryIsInitialized()) {
    // The UI builds its content with the host's drawing target current.
    FocusBacking();
    ui->Initialize();
    UnfocusBacking();
  }
  VXORect bounds{};
  // Asked after Initialize, so that a size settled there is the one used.
  ui->QueryBounds(bounds);
  SetUIBounds(bounds);
}

// Does not clear the UI's own host pointer, because the UI calls this from its destructor. To
// detach a UI that lives on, use SetHostedUI(nullptr).
void VXOPlugInUIHost::RemoveHostedUI() {
  fHostedUI = nullptr;
  SetUIBounds(kVXOEmptyHostRect);
}

VXOPlugInUI* VXOPlugInUIHost::QueryHostedUI() { return fHostedUI; }
void VXOPlugInUIHost::FocusBacking() {}
void VXOPlugInUIHost::UnfocusBacking() {}
void VXOPlugInUIHost::BoundedFlush(const VXORect&) {}
bool VXOPlugInUIHost::SetUIBounds(const VXORect&) { return false; }
bool VXOPlugInUIHost::QueryIsHostCached() { return false; }
void VXOPlugInUIHost::QueryNeutralColor(RGBColor&) {}
void VXOPlugInUIHost::NeutralizeBackground(const VXORect&) {}
void VXOPlugInUIHost::AccumulateGraphicUpdates() {}
void VXOPlugInUIHost::FlushGraphicUpdates() {}
void VXOPlugInUIHost::ParameterUpdated(int32_t, double) {}
WindowRef VXOPlugInUIHost::QueryHostWindow() { return fHostWindow; }

// ---- VXOPlugInUIParameterHandler

void VXOPlugInUIParameterHandler::SetPlugInSampleRate(double rate) { fUI->SetSampleRate(rate); }

// Deleting the UI also deletes this handler, so nothing here may touch a member after the call.
// The handler also leaves the environment during it, which a caller walking the registered
// handlers must allow for.
void VXOPlugInUIParameterHandler::PlugInGoingAway() {
  if (fUI != nullptr) fUI->Delete();
}

void VXOPlugInUIParameterHandler::UpdateParameter(int32_t index, double value) {
  fUI->UpdateParameterUI(index, value);
}

void VXOPlugInUIParameterHandler::UpdateParameters(int32_t count, const int32_t* indexes, const double* values) {
  fUI->UpdateParametersUI(count, indexes, values);
}
