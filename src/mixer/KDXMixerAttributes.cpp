#include "mixer/KDXMixerAttributes.h"

#include <cstring>
#include <set>

#include "framework/QVStream.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInNode.h"
#include "mixer/KDXMixerPluginUI.h"
#include "mixer/KDXMixerStripPane.h"
#include "mixer/KDXMixerStripSubPanes.h"
#include "console/VXOHeaderBarWidgets.h"
#include "mixer/VXOSelectorMappers.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOPlugInRef.h"
#include "widgets/KDXKeyModifiers.h"

namespace {

// Every insert-slot notifier and parameter handler alive: a strip pane
// that goes withdraws the ones naming its insert sub-pane.
std::set<KDXNotifier*>& Notifiers() {
  // Constructors add to this set and destructors erase from it, so finding a pointer in it shows
  // that the notifier is still alive.
  static std::set<KDXNotifier*> notifiers;
  return notifiers;
}
std::set<VXOPlugInInsertParameterHandler*>& Handlers() {
  static std::set<VXOPlugInInsertParameterHandler*> handlers;
  return handlers;
}

}  // namespace

// ---- the record

KDXMixerAttributes::~KDXMixerAttributes() {
  delete fParameterHandler;
  // The plug-in may have taken its UI with it already.
  if (VXOPlugInUI::IsValidObject(fSharedUI)) fSharedUI->Delete();
  // A dedicated window outliving its node shows nothing that exists: its
  // notifiers, which name the node, go before it closes.
  if (VXOMixerPlugInWindow* window = fDedicatedWindow) {
    fDedicatedWindow = nullptr;
    KDXNotificationCenter* center = window->QueryNotificationCenter();
    // A copy is walked because each delete erases from the set. The count test comes first, so
    // dynamic_cast never reads a notifier that has gone meanwhile. Notifiers on another window's
    // centre stay.
    std::vector<KDXNotifier*> all(Notifiers().begin(), Notifiers().end());
    for (KDXNotifier* n : all)
      if (Notifiers().count(n) != 0 && dynamic_cast<VXOPlugInWindowNotifier*>(n) != nullptr &&
          n->QueryNotificationCenter() == center)
        delete n;
    window->SetFreeAndNotifyOnClose(true);
    window->Close();
  }
}

// Later calls find the same record by its key. The result is null for a null node and when an
// attribute of another type already holds the key, so callers must test it.
KDXMixerAttributes* GetKDXMixerAttributes(VXOPlugInNode* node) {
  if (node == nullptr) return nullptr;
  if (auto* found = dynamic_cast<KDXMixerAttributes*>(node->FindAttribute(kMixerAttributesKey))) return found;
  auto* attributes = new KDXMixerAttributes;
  if (!node->AddAttribute(kMixerAttributesKey, attributes)) {
    // The key holds another kind of attribute: the record cannot be kept.
    delete attributes;
    return nullptr;
  }
  return attributes;
}

void BuildVXOPlugInInsertParameterHandler(KDXMixerAttributes* attributes, VXOPlugIn* plugin,
                                          KDXMixerStripInsertPane* pane, long n) {
  if (attributes == nullptr || plugin == nullptr) return;
  // One handler per record: opening the slot again must not register a second one with the
  // environment.
  if (attributes->fParameterHandler == nullptr)
    attributes->fParameterHandler = new VXOPlugInInsertParameterHandler(plugin, pane, n);
}

// ---- the parameter handler

VXOPlugInInsertParameterHandler::VXOPlugInInsertParameterHandler(VXOPlugIn* plugin, KDXMixerStripInsertPane* pane,
                                                                 long n)
    : VXOParameterHandler(plugin), fPane(pane), fSlot(n) {
  if (VXOPlugInEnvironment* env = plugin->QueryPlugInEnvironment()) {
    env->AddParameterHandler(this);
    fRegistered = true;
  }
  Handlers().insert(this);
}

VXOPlugInInsertParameterHandler::~VXOPlugInInsertParameterHandler() {
  Handlers().erase(this);
  // After PlugInGoingAway the flag is false, so the plug-in, which may no longer exist, is not
  // touched here.
  if (fRegistered)
    if (VXOPlugInEnvironment* env = QueryTarget()->QueryPlugInEnvironment()) env->RemoveParameterHandler(this);
}

// Unregisters while the plug-in can still be asked for its environment. The handler itself lives
// on until its record deletes it.
void VXOPlugInInsertParameterHandler::PlugInGoingAway() {
  if (fRegistered)
    if (VXOPlugInEnvironment* env = QueryTarget()->QueryPlugInEnvironment()) env->RemoveParameterHandler(this);
  fRegistered = false;
}

void VXOPlugInInsertParameterHandler::ForgetPane(KDXMixerStripInsertPane* pane) {
  if (pane == fPane) fPane = nullptr;
}

// Repaints for the bypass control alone: if that is number 7, a change of index 3 does nothing and
// index 7 refreshes the pane. The value is not needed, since QueryNthInsertIsBypassed asks the
// plug-in itself.
void VXOPlugInInsertParameterHandler::UpdateParameter(int32_t index, double) {
  if (fPane == nullptr || QueryTarget() == nullptr) return;
  if (index == QueryTarget()->QueryMasterBypassControlNumber()) fPane->Refresh();
}

// ---- the UI-changed notifier

VXOPlugInUIChangedNotifier::VXOPlugInUIChangedNotifier(KDXNotificationCenter* center, KDXMixerStripInsertPane* pane,
                                                       long n)
    : KDXNotifier(center), fPane(pane), fSlot(n) {
  Notifiers().insert(this);
}

VXOPlugInUIChangedNotifier::~VXOPlugInUIChangedNotifier() { Notifiers().erase(this); }

void VXOPlugInUIChangedNotifier::SetNotificationCenter(KDXNotificationCenter* center) {
  KDXNotifier::SetNotificationCenter(center);
  // Off its centre the notifier would hear nothing more, so it deletes itself; callers must not
  // use it after passing null.
  if (center == nullptr) delete this;
}

void VXOPlugInUIChangedNotifier::Invalidate(void* object) {
  if (object == fPane) delete this;
}

// Messages 0 and 1 end the notifier, so FocusPluginUI makes a new one each time it opens a UI; 2
// leaves it listening. No member may be read after the delete, hence the immediate return.
void VXOPlugInUIChangedNotifier::Notify(int32_t message) {
  switch (message) {
    case 0:
    case 1:
      fPane->Refresh();
      delete this;
      return;
    case 2:
      fPane->UpdateFromModel();
      return;
    default:
      return;
  }
}

// ---- the dedicated-window notifier

VXOPlugInWindowNotifier::VXOPlugInWindowNotifier(KDXNotificationCenter* center, VXOPlugInNode* node,
                                                 KDXMixerStripInsertPane* pane, long n)
    : KDXNotifier(center), fNode(node), fPane(pane), fSlot(n) {
  Notifiers().insert(this);
}

VXOPlugInWindowNotifier::~VXOPlugInWindowNotifier() { Notifiers().erase(this); }

// The pane goes first: the notifier stays to clear the node's record when
// the window closes (else the record would keep a window that is gone),
// and repaints nothing.
void VXOPlugInWindowNotifier::Invalidate(void* object) {
  if (object == fPane) fPane = nullptr;
}

void VXOPlugInWindowNotifier::Notify(int32_t message) {
  if (message != 0) return;
  if (auto* attributes = dynamic_cast<KDXMixerAttributes*>(fNode->FindAttribute(kMixerAttributesKey)))
    attributes->fDedicatedWindow = nullptr;
  if (fPane != nullptr) fPane->Refresh();
  delete this;
}

long KDXCountInsertPaneNotifiers() { return long(Notifiers().size()); }

void KDXWithdrawInsertPaneNotifiers(KDXMixerStripInsertPane* pane) {
  // Invalidate deletes the ones that name the pane; a copy is walked.
  std::vector<KDXNotifier*> all(Notifiers().begin(), Notifiers().end());
  // The count test skips notifiers that went during the walk. Window notifiers survive this with
  // their pane cleared; UI-changed ones delete themselves.
  for (KDXNotifier* n : all)
    if (Notifiers().count(n) != 0) n->Invalidate(pane);
  for (VXOPlugInInsertParameterHandler* h : Handlers()) h->ForgetPane(pane);
}

// ---- the plug-in UI library's seam

namespace {
VXOMixerPlugInUIServices* sServices = nullptr;
VXOMixerPlugInWindow* sInspector = nullptr;  // the stand-in's
}  // namespace

void VXOSetMixerPlugInUIServices(VXOMixerPlugInUIServices* services) { sServices = services; }

VXOPlugInUI* CreateUIForNode(VXOPlugInNode* node) {
  if (sServices != nullptr) return sServices->CreateUIForNode(node);
  VXOPlugIn* plugin = node != nullptr ? node->QueryPlugin() : nullptr;
  return plugin != nullptr ? new VXOPlugInUI(plugin, plugin->QueryPlugInEnvironment()) : nullptr;
}

VXOMixerPlugInWindow* NewPlugInWindow() {
  if (sServices != nullptr) return sServices->NewPlugInWindow();
  return new VXOStandInPlugInWindow(true);
}

VXOStandInPlugInWindow::VXOStandInPlugInWindow(bool floating, bool ownsUI) : fOwnsUI(ownsUI), fFloating(floating) {}

// The 0 goes out first, while the window's members are still intact; window notifiers use it to
// clear their record. An owned UI is deleted afterwards unless it has already gone.
VXOStandInPlugInWindow::~VXOStandInPlugInWindow() {
  fCenter.Notify(0);
  if (fOwnsUI && VXOPlugInUI::IsValidObject(fUI)) fUI->Delete();
}

// Setting the UI already shown must not delete it, hence the comparison. Message 1 is sent even
// then, and it ends the UI-changed notifiers on this centre.
void VXOStandInPlugInWindow::SetVXOPlugInUI(VXOPlugInUI* ui) {
  if (ui != fUI && fOwnsUI && VXOPlugInUI::IsValidObject(fUI)) fUI->Delete();
  fUI = ui;
  fCenter.Notify(1);
}

// Without the free-on-close flag the window is merely hidden and its notifiers hear nothing; with
// it, the destructor sends the 0.
void VXOStandInPlugInWindow::Close() {
  fVisible = false;
  if (fFreeOnClose) delete this;
}

VXOMixerPlugInWindow* QuerySharedInspectorWindow() {
  return sServices != nullptr ? sServices->QuerySharedInspectorWindow() : sInspector;
}

void SetSharedInspectorUI(VXOPlugInUI* ui) {
  if (sServices != nullptr) return sServices->SetSharedInspectorUI(ui);
  // Made not to own its UI: the UIs shown here belong to the nodes' records, and switching from
  // one slot to another must not delete the first slot's UI.
  if (sInspector == nullptr) sInspector = new VXOStandInPlugInWindow(true, false);
  sInspector->SetVXOPlugInUI(ui);
}

VXOPlugInUI* QueryCurrentSharedInspectorUI() {
  if (sServices != nullptr) return sServices->QueryCurrentSharedInspectorUI();
  return sInspector ? sInspector->QueryVXOPlugInUI() : nullptr;
}

void DisposeSharedInspectorWindow() {
  if (sServices != nullptr) return sServices->DisposeSharedInspectorWindow();
  VXOMixerPlugInWindow* inspector = sInspector;
  // Cleared before the delete, because the destructor notifies and a slot asking for the current
  // inspector UI meanwhile must get null.
  sInspector = nullptr;
  delete inspector;
}

// ---- the strip pane's insert slots

VXOPlugInRef* KDXMixerStripPane::QueryPluginRefForNthInsert(long n) const {
  VXOAbstractChannelStrip* s = QueryTargetStrip();
  return VXOAbstractChannelStrip::QueryIsValid(s) ? s->QueryPluginRefForNthInsert(n) : nullptr;
}

namespace {
VXOPlugInNode* NodeOf(const KDXMixerStripPane* pane, long n) {
  VXOAbstractChannelStrip* s = pane->QueryTargetStrip();
  return VXOAbstractChannelStrip::QueryIsValid(s) ? s->QueryPluginNodeForNthInsert(n) : nullptr;
}
}  // namespace

// A loaded plug-in answers for itself; the slot's reference is asked when there is none. An empty
// slot counts as not bypassed.
bool KDXMixerStripPane::QueryNthInsertIsBypassed(long n) const {
  if (VXOPlugInNode* node = NodeOf(this, n); node != nullptr && node->QueryPlugin() != nullptr)
    return node->QueryPlugin()->QueryMasterBypass();
  if (VXOPlugInRef* ref = QueryPluginRefForNthInsert(n)) return ref->QueryMasterBypass();
  return false;
}

void KDXMixerStripPane::SetNthInsertBypass(long n, bool bypass) {
  if (VXOPlugInNode* node = NodeOf(this, n); node != nullptr && node->QueryPlugin() != nullptr) {
    node->QueryPlugin()->SetMasterBypass(bypass);
  } else if (VXOPlugInRef* ref = QueryPluginRefForNthInsert(n); ref != nullptr && ref->QueryRefType() == 1) {
    ref->SetMasterBypass(bypass);
  }
  if (fInsertPane != nullptr) fInsertPane->Refresh();
}

// Looks the record up without making one, so asking leaves the node unchanged. The validity test
// keeps the stale address of a deleted UI from matching.
bool KDXMixerStripPane::QueryNthInsertIsSharedUI(long n) const {
  VXOPlugInNode* node = NodeOf(this, n);
  auto* attributes =
      node != nullptr ? dynamic_cast<KDXMixerAttributes*>(node->FindAttribute(kMixerAttributesKey)) : nullptr;
  return attributes != nullptr && VXOPlugInUI::IsValidObject(attributes->fSharedUI) &&
         attributes->fSharedUI == QueryCurrentSharedInspectorUI();
}

bool KDXMixerStripPane::QueryNthInsertHasDedicatedUI(long n) const {
  if (VXOPlugInNode* node = NodeOf(this, n)) {
    auto* attributes = dynamic_cast<KDXMixerAttributes*>(node->FindAttribute(kMixerAttributesKey));
    return attributes != nullptr && attributes->fDedicatedWindow != nullptr;
  }
  VXOPlugInRef* ref = QueryPluginRefForNthInsert(n);
  return ref != nullptr && ref->QueryRefType() == 1 && ref->QueryUIIsVisible();
}

// Option toggles the bypass, Shift asks for a dedicated window, and neither key means the shared
// inspector. Option is tested first and wins when both are held. A slot without a loaded plug-in
// goes through its reference instead; an invalid strip or an empty slot does nothing.
void KDXMixerStripPane::FocusPluginUI(long n) {
  VXOAbstractChannelStrip* s = QueryTargetStrip();
  if (!VXOAbstractChannelStrip::QueryIsValid(s)) return;
  VXOPlugInNode* node = s->QueryPluginNodeForNthInsert(n);
  VXOPlugInRef* ref = s->QueryPluginRefForNthInsert(n);
  if (node == nullptr || node->QueryPlugin() == nullptr) {
    if (ref == nullptr) return;
    // With Option held, types 1 and 3 toggle their bypass while type 2 still opens its UI. Other
    // types get just the refresh.
    const long type = ref->QueryRefType();
    if ((type == 1 || type == 3) && KDXIsOptionKeyDown()) {
      ref->SetMasterBypass(!ref->QueryMasterBypass());
    } else if (type == 1 || type == 2 || type == 3) {
      ref->OpenUI();
      if (KDXNotificationCenter* center = ref->QueryNotificationCenter())
        new VXOPlugInUIChangedNotifier(center, fInsertPane, n);
    }
    if (fInsertPane != nullptr) fInsertPane->Refresh();
    return;
  }
  VXOPlugIn* plugin = node->QueryPlugin();
  if (KDXIsOptionKeyDown()) {
    plugin->SetMasterBypass(!plugin->QueryMasterBypass());
    if (fInsertPane != nullptr) fInsertPane->Refresh();
    return;
  }
  KDXMixerAttributes* attributes = GetKDXMixerAttributes(node);
  if (attributes == nullptr) return;
  BuildVXOPlugInInsertParameterHandler(attributes, plugin, fInsertPane, n);
  KDXString insertName("");
  if (ref != nullptr) ref->QueryInsertName(insertName);
  // A dedicated window that is already open is shown again even without Shift, so the plug-in does
  // not also go to the inspector.
  if (KDXIsShiftKeyDown() || attributes->fDedicatedWindow != nullptr) {
    if (attributes->fDedicatedWindow != nullptr) {
      attributes->fDedicatedWindow->Show();
    } else {
      VXOPlugInUI* ui = CreateUIForNode(node);
      if (ui == nullptr) return;
      VXOMixerPlugInWindow* window = NewPlugInWindow();
      window->SetPluginIsMixerHosted(true);
      window->SetVXOPlugInUI(ui);
      window->SetStripAndSlot(s, n);
      // Not stored, since it lists and deletes itself. It must be on the centre before the window
      // can close, or the record would keep a dead pointer.
      new VXOPlugInWindowNotifier(window->QueryNotificationCenter(), node, fInsertPane, n);
      window->SetFreeAndNotifyOnClose(true);
      ui->SetSampleRate(plugin->QueryPlugInSampleRate());
      if (ref != nullptr) {
        KDXString title("");
        window->QueryTitle(title);
        // An insert named "Gain" in a window titled "Editor" gives "Gain: Editor".
        window->SetTitle(insertName + ": " + title);
      }
      window->Show();
      window->SetCloseOnUIRemove(true);
      attributes->fDedicatedWindow = window;
    }
  } else {
    if (!VXOPlugInUI::IsValidObject(attributes->fSharedUI)) attributes->fSharedUI = CreateUIForNode(node);
    // Passing null makes the window still empty, so it can be marked as mixer hosted before it
    // gets the UI.
    if (QuerySharedInspectorWindow() == nullptr) SetSharedInspectorUI(nullptr);
    VXOMixerPlugInWindow* inspector = QuerySharedInspectorWindow();
    inspector->SetPluginIsMixerHosted(true);
    SetSharedInspectorUI(attributes->fSharedUI);
    inspector->SetStripAndSlot(s, n);
    new VXOPlugInUIChangedNotifier(inspector->QueryNotificationCenter(), fInsertPane, n);
    if (ref != nullptr) {
      inspector->SetTitle(insertName + ": " + "Plug-in Inspector");
    }
    if (attributes->fSharedUI != nullptr) attributes->fSharedUI->SetSampleRate(plugin->QueryPlugInSampleRate());
  }
  if (fInsertPane != nullptr) fInsertPane->Refresh();
}
