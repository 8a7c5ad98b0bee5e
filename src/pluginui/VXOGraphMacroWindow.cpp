/*
 * Shows a plug-in graph macro in one of two forms: a plate of fixed size with its name and a
 * bypass button, or an editor with the graph, a plug-in menu and a preset popup. Both constructors
 * find their header widgets by id and finish through CommonBypassAndBackground and
 * FinishConstruction. HitTestWidgets carries clicks to the macro or its reference and announces
 * them with kSlotTouched. The destructor detaches popup and editor before it deletes a macro the
 * window made itself. VXOInstallSlotWindows registers the factory that opens these windows for
 * slot references.
 */
#include "pluginui/VXOGraphMacroWindow.h"

#include <cstdio>
#include <new>

#include "console/KDXHierarchicalParamPopup.h"
#include "console/KDXHierarchicalParamServer.h"
#include "console/VXOHeaderBarWidgets.h"
#include "framework/KDXDebug.h"
#include "framework/KDXResource.h"
#include "hosting/VXOPlugInGraphMacro.h"
#include "model/VXOGraphMacroRef.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/MacWindows.h"
#include "pluginui/KDXSaveMacroSheet.h"
#include "pluginui/VXOIOWindow.h"
#include "pluginui/VXOPlugInGraphWidget.h"
#include "pluginui/VXOPlugInWindow.h"
#include "widgets/KDXCGButton.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXTrackedButtonWidget.h"

namespace {

constexpr ResID kBackgroundPicture = 4600;
constexpr short kDocumentZoomDefinition = 8;

struct GraphParams {
  const char* title;
  UInt32 magic;
} sGraphParams = {"Plug-In Graphs", 'grph'};

// The descriptor rows below hold the address of this colour and of sGraphParams, so both need
// static storage.
RGBColor bypassColor = {0xFFFF, 0x6000, 0x0000};

KDXWidgetDescriptor sVXOPluginMacroWindowHeaderDescriptor[] = {
    {'spcr', VXOHeaderBarSpacerCreator, "", nullptr},
    {'mbyp', VXOHeaderBarButtonCreator, "Bypass", &bypassColor},
    {0, nullptr, nullptr, nullptr}};

KDXWidgetDescriptor sVXOGraphMacroWindowHeaderDescriptor[] = {
    {'grph', VXOPlugInGraphWidgetCreator, "", nullptr},
    {'plgp', VXOHeaderBarPopupMenuCreator, "", nullptr},
    {'spcr', VXOHeaderBarSpacerCreator, "", nullptr},
    {'stgs', VXOHeaderBarHierarchicalParamPopupCreator, "Graph Params", &sGraphParams},
    {'inpH', VXOHeaderBarLabelCreator, "Inputs", nullptr},
    {'oupH', VXOHeaderBarLabelCreator, "Outputs", nullptr},
    {'pinL', VXOHeaderBarLabelCreator, "Insert:", nullptr},
    {'libL', VXOHeaderBarLabelCreator, "Patches:", nullptr},
    {'mbyp', VXOHeaderBarButtonCreator, "Bypass", &bypassColor},
    {0, nullptr, nullptr, nullptr}};

// The arguments run top, left, right, bottom, as in the plate's rectangles: KDXRect(29, 20, 110,
// 104) is 90 wide and 75 tall.
const KDXRect kFixed(kKDXBindNear, kKDXBindNear, kKDXBindNear, kKDXBindNear);
const KDXRect kStretchRight(kKDXBindNear, kKDXBindNear, kKDXBindFar, kKDXBindNear);
// With left and right both bound to the far side, a widget keeps its width and moves with the
// window's right edge.
const KDXRect kFollowRight(kKDXBindNear, kKDXBindFar, kKDXBindFar, kKDXBindNear);
const KDXRect kStretchBoth(kKDXBindNear, kKDXBindNear, kKDXBindFar, kKDXBindFar);

}  // namespace

// ---- the plug-in menu

VXOGraphMacroPluginSelectorMapper::VXOGraphMacroPluginSelectorMapper(VXOSystemModel* model,
                                                                     VXOGraphMacroWindow* window)
    : VXOGraphPluginSelectorMapper(model, nullptr), fWindow(window) {}

// Looked up through the window on each call, as the base was given a null editor. The result is
// null when the window found no graph widget.
VXOPlugInGraphWidget* VXOGraphMacroPluginSelectorMapper::QueryTargetEditor() const { return fWindow->QueryEditor(); }

WindowRef VXOGraphMacroPluginSelectorMapper::QueryTargetWindow() const { return fWindow->GetWindowRef(); }

// ---- the window

VXOGraphMacroWindow::VXOGraphMacroWindow(VXOPlugInGraphMacro* macro, long, long, const KDXString& name)
    : VXOSlotEditorWindow(kItemList, sVXOPluginMacroWindowHeaderDescriptor, floatZoomGrowProc, 1),
      fLibraryForm(true),
      fMacro(macro) {
  fSpacer = FindWidget('spcr');
  fBypass = dynamic_cast<KDXTrackedButtonWidget*>(FindWidget('mbyp'));
  if (fSpacer != nullptr) fSpacer->SetBindings(kStretchRight);
  CommonBypassAndBackground();

  // The plate: the name beside the logo, the size of a plug-in's.
  fForceLayout = true;
  SizeWindow(short(kLibraryWidth), short(kLibraryHeight), 1);
  fNameLabel = new (std::nothrow) KDXCSLabelWidget(KDXRect(57, 130, 430, 77), name, this);
  KDXAssertText(fNameLabel != nullptr, "mPluginNameLabel != NULL", "The macro's name label");
  fNameLabel->SetDoScaleFont(1);
  fNameLabel->SetBoldFont(1);
  fNameLabel->SetJustification(KDXWidgetJustification(1));
  fNameLabel->ShowHide(1);
  // 75 pixels tall, centred on the label.
  fLogo = new (std::nothrow) KDXPlusKernoLogo(KDXRect(29, 20, 110, 104), KDXString("+Kerno Logo"), this);
  FinishConstruction();
  // The second argument sets attributes and the third clears them, so the plate loses its zoom box
  // and resizing and keeps the size given above.
  if (fWindPtr != nullptr)
    ChangeWindowAttributes(fWindPtr, kWindowLiveResizeAttribute, kWindowFullZoomAttribute | kWindowResizableAttribute);
}

VXOGraphMacroWindow::VXOGraphMacroWindow(long inputs, long outputs, VXOPlugInGraphMacro* macro, bool floating)
    : VXOSlotEditorWindow(kItemList, sVXOGraphMacroWindowHeaderDescriptor,
                          floating ? short(floatZoomGrowProc) : kDocumentZoomDefinition, floating ? 1 : 0),
      fLibraryForm(false),
      fMacro(macro) {
  // The inputs and outputs matter only here, where no macro was passed and the window makes its
  // own. A macro passed in stays the caller's, and fOwnsMacro tells the destructor which case
  // holds.
  if (fMacro == nullptr) {
    fMacro = new VXOPlugInGraphMacro(int32_t(inputs), int32_t(outputs), VXOGraphMacroRef::kMacroDynamicSlots, nullptr);
    fOwnsMacro = true;
  }
  fEditor = dynamic_cast<VXOPlugInGraphWidget*>(FindWidget('grph'));
  fPlugInMenu = FindWidget('plgp');
  fPresetPopup = dynamic_cast<KDXHierarchicalParamPopup*>(FindWidget('stgs'));
  fSpacer = FindWidget('spcr');
  fBypass = dynamic_cast<KDXTrackedButtonWidget*>(FindWidget('mbyp'));
  if (fEditor != nullptr) fEditor->SetBindings(kStretchBoth);
  if (fPlugInMenu != nullptr) fPlugInMenu->SetBindings(kFixed);
  if (fPresetPopup != nullptr) fPresetPopup->SetBindings(kFixed);
  if (fSpacer != nullptr) fSpacer->SetBindings(kStretchRight);
  if (KDXWidget* out = FindWidget('oupH')) out->SetBindings(kFollowRight);

  if (auto* menu = dynamic_cast<VXOHeaderBarPopupMenu*>(fPlugInMenu))
    menu->SetMapper(new VXOGraphMacroPluginSelectorMapper(gVXOSystemModel, this));

  if (fEditor != nullptr) {
    VXOSizeGraphEditorColumns(fEditor, FindWidget('inpH'), FindWidget('oupH'));
    fEditor->SetShowResources(false);
    fEditor->SetGraph(fMacro);
    fPresetHandler = new VXOPlugInGraphParameterHandler(fMacro, fEditor);
    if (fPresetPopup != nullptr) {
      fPresetServer = VXOAttachGraphPresets(fPresetPopup, fPresetHandler);
    } else {
      // On the other branch the popup takes over the handler and deletes it. Without a popup
      // nobody would, so it is deleted here.
      delete fPresetHandler;
      fPresetHandler = nullptr;
    }
  }
  // Has to wait until fMacro is settled: before the window made its own macro, the button would
  // have been disabled for a null one.
  CommonBypassAndBackground();
  FinishConstruction();
}

// Shared by both constructors and run after they have set fBypass and fMacro. The button is
// enabled only for a macro that has a bypass; with no macro it is disabled and off.
void VXOGraphMacroWindow::CommonBypassAndBackground() {
  if (fBypass != nullptr) {
    fBypass->SetBindings(kFollowRight);
    const bool has = fMacro != nullptr && fMacro->QueryHasBypass();
    fBypass->SetEnable(has ? 1 : 0);
    fBypass->SetState(fMacro != nullptr && fMacro->QueryIsBypassed() ? 1 : 0, 0);
  }
  fBackgroundResource = new (std::nothrow) KDXPictureResource(kBackgroundPicture);
  KDXAssertText(fBackgroundResource != nullptr, "fBackgroundPict != NULL", "The macro window's background");
  LoadBackgroundResource();
}

VXOGraphMacroWindow::~VXOGraphMacroWindow() {
  // The popup deletes the handler it holds; the library is shared.
  if (fPresetPopup != nullptr) {
    fPresetPopup->SetParamServer(nullptr);
    fPresetPopup->SetHandler(nullptr);
  }
  fPresetHandler = nullptr;
  VXOReleaseGraphPresets(fPresetServer);
  fPresetServer = nullptr;
  // The editor must let go of the graph before the macro is deleted below, because the base's
  // destructor runs after this body.
  if (fEditor != nullptr) fEditor->SetGraph(nullptr);
  // The plate's widgets are the window's, not the item list's.
  for (KDXWidget* w : {static_cast<KDXWidget*>(fNameLabel), fLogo})
    if (w != nullptr) RemoveWidget(w);
  fNameLabel = nullptr;
  fLogo = nullptr;
  // A macro passed to the constructor is left alone, since its owner may still use it.
  if (fOwnsMacro) delete fMacro;
  fMacro = nullptr;
}

// Carries the state from macro to button, the reverse of HitTestWidgets, and sends no notification
// of its own.
void VXOGraphMacroWindow::RefreshBypass() {
  if (fBypass == nullptr || fMacro == nullptr) return;
  fBypass->SetState(fMacro->QueryIsBypassed() ? 1 : 0, 0);
}

// Leaves name as it was when there is no popup, no preset library or no active selection, so the
// caller should give it a value first.
void VXOGraphMacroWindow::QueryCurrentMacroName(KDXString& name) {
  if (fPresetPopup == nullptr || fPresetServer == nullptr) return;
  const KDXHierarchicalParamPopupSelection s = fPresetPopup->QueryCurrentSelection();
  if (s.fNoEntry != 0 || s.fActiveEntry == 0) return;
  fPresetServer->QueryNthEntryName(s.fCurrentCategory, s.fCurrentSetting, name);
}

// Follows the same conditions as QueryCurrentMacroName and likewise leaves its argument unchanged
// when one fails.
void VXOGraphMacroWindow::QueryCurrentMacroCategory(KDXString& category) {
  if (fPresetPopup == nullptr || fPresetServer == nullptr) return;
  const KDXHierarchicalParamPopupSelection s = fPresetPopup->QueryCurrentSelection();
  if (s.fNoEntry != 0 || s.fActiveEntry == 0) return;
  category = fPresetServer->QueryNthCategoryName(s.fCurrentCategory);
}

// The low byte of the message is the character. M counts as handled in both forms, but only the
// editor form opens the sheet; other keys go to the base.
bool VXOGraphMacroWindow::HandleWidgetKeyDown(long message, short modifiers) {
  const char c = char(message & 0xFF);
  if (c == 'M' || c == 'm') {
    if (!fLibraryForm) new KDXSaveMacroSheet(this);
    return true;
  }
  return VXOSlotEditorWindow::HandleWidgetKeyDown(message, modifiers);
}

// The base handles the click first, and the button's state and the popup's selection are read
// after that. A negative number means no widget was hit; the base's result is returned unchanged
// in every case.
short VXOGraphMacroWindow::HitTestWidgets(TWind* window, const KDXPoint& p) {
  const short hit = VXOSlotEditorWindow::HitTestWidgets(window, p);
  KDXWidget* w = hit >= 0 ? GetNthWidget(hit) : nullptr;
  if (w == nullptr) return hit;
  if (w == fBypass && fMacro != nullptr) {
    fMacro->SetIsBypassed(fBypass->QueryState() != 0);
    fCenter.Notify(kSlotTouched);
  } else if (w == fPresetPopup && fMacroRef != nullptr) {
    // Only the slot's reference is updated here, with the popup's description of its current
    // state; without a reference the choice is not announced.
    KDXString description("");
    fPresetPopup->QueryCurrentStateDescription(description);
    fMacroRef->SetDescription(description);
    fCenter.Notify(kSlotTouched);
  }
  return hit;
}

// ---- the services the slot references use

namespace {

class SlotWindows : public VXOSlotWindowServices {
 public:
  // The argument order selects the constructor: macro first gives the plate, the two counts first
  // give the editor. The zeros are not used by the plate.
  VXOSlotWindow* NewLibraryMacroWindow(VXOPlugInGraphMacro* macro, const KDXString& title) override {
    return new VXOGraphMacroWindow(macro, 0, 0, title);
  }
  VXOSlotWindow* NewMacroWindow(VXOPlugInGraphMacro* macro) override {
    // The counts can be 0 because the macro passed in is used as it is; true asks for the floating
    // form.
    return new VXOGraphMacroWindow(0, 0, macro, true);
  }
  VXOSlotWindow* NewIOWindow(VXOIORef* reference) override { return new VXOIOWindow(reference, true); }
};

}  // namespace

// The services are registered by address, so the object is a local static that lasts until the
// program ends. A second call registers the same object again.
void VXOInstallSlotWindows() {
  static SlotWindows windows;
  VXOSetSlotWindowServices(&windows);
}
