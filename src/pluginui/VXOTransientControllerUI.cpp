/*
 * Shows a plug-in's controls over one of three pictures and sizes the UI to the picture in use.
 * The constructor picks the widget areas by input count; Initialize looks up the pane button and
 * the meter history, then sets the first layout. Button hits and updates of the pane parameter end
 * in SwitchLayout, which reads the button's state rather than a value passed to it. Saving the
 * meter history's settings goes through a static callback that carries the UI pointer.
 */
#include "pluginui/VXOTransientControllerUI.h"

#include "console/KDXConsoleValueFormatters.h"
#include "framework/KDXImage.h"
#include "framework/KDXPreferences.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInType.h"
#include "pluginui/VXOCustomUIDescriptors.h"
#include "widgets/KDX3PaneButton.h"
#include "widgets/KDXDITLWidgetWindow.h"
#include "widgets/KDXMeterHistory.h"
#include "widgets/KDXParameterReadoutWidget.h"

// The areas of the widgets, in the order of the descriptor table's rows;
// the mono list has one meter 10 pixels high, the stereo list two of 7.
#define VXO_TRANSIENT_AREAS_HEAD                                                                    \
  {'npan', 5, 5, 12, 12}, {'twin', 26, 42, 58, 24}, {'swin', 26, 154, 58, 24}, {'gwin', 26, 267, 58, 24}, \
      {'tknb', 69, 39, 64, 64}, {'sknb', 69, 153, 64, 64}, {'gknb', 69, 265, 64, 64},                      \
      {'tfaw', 260, 80, 64, 24}, {'tsaw', 260, 164, 64, 24}, {'trlw', 260, 248, 64, 24},                   \
      {'satw', 260, 358, 64, 24}, {'sfrw', 260, 442, 64, 24}, {'ssrw', 260, 526, 64, 24},                  \
      {'tfak', 289, 96, 32, 32}, {'tsak', 289, 180, 32, 32}, {'trlk', 289, 264, 32, 32},                   \
      {'satk', 289, 373, 32, 32}, {'sfrk', 289, 457, 32, 32}, {'ssrk', 289, 541, 32, 32}
// Rows hold id, top, left, width and height: 'tfaw' at left 80, 64 wide, and 'tfak' below it at
// left 96, 32 wide, share the centre 112. The lists are passed on without a count, so the row of
// zeros has to stay last.
#define VXO_TRANSIENT_AREAS_TAIL {'disp', 44, 365, 283, 125}, {'bkgd', 0, 0, 670, 360}, {0, 0, 0, 0, 0}

KDXControlAreaDescriptor gTransientControlControlAreaDescriptors[] = {
    VXO_TRANSIENT_AREAS_HEAD, {'metr', 194, 24, 320, 10}, VXO_TRANSIENT_AREAS_TAIL};
KDXControlAreaDescriptor gTransientControlControlStereoAreaDescriptors[] = {
    VXO_TRANSIENT_AREAS_HEAD, {'metr', 192, 24, 320, 7}, {'mtr2', 197, 24, 320, 7}, VXO_TRANSIENT_AREAS_TAIL};

#undef VXO_TRANSIENT_AREAS_HEAD
#undef VXO_TRANSIENT_AREAS_TAIL

namespace {

// Exactly one input gives the mono list; a null plug-in or another count gives the stereo list.
// This runs before the base is constructed, so it can't use the UI object.
KDXControlAreaDescriptor* AreasFor(VXOPlugIn* plugin) {
  return plugin != nullptr && plugin->GetNumberOfInputs() == 1 ? gTransientControlControlAreaDescriptors
                                                                : gTransientControlControlStereoAreaDescriptors;
}

}  // namespace

VXOTransientControllerUI::VXOTransientControllerUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment)
    : VXOWidgetBasedPlugInUI(AreasFor(plugin), VXOCustomUIDescriptors(kVXOTransientTable), plugin, environment),
      fImageAll(new KDXImage(KDXString("TransientControlUI_all"))),
      fImageMinimal(new KDXImage(KDXString("TransientControlUI_min"))),
      fImageWindow(new KDXImage(KDXString("TransientControlUI_win"))),
      fPaneParameter(plugin != nullptr ? plugin->QueryNthParameterFromNickname('npan') : -1) {
  SetBackgroundImage(fImageMinimal);
}

VXOTransientControllerUI::~VXOTransientControllerUI() {
  // The base destructor runs after this body, so the background is cleared before the picture it
  // points to is deleted.
  SetBackgroundImage(nullptr);
  delete fImageAll;
  delete fImageMinimal;
  delete fImageWindow;
}

bool VXOTransientControllerUI::Initialize() {
  if (!VXOWidgetBasedPlugInUI::Initialize()) return false;
  fPaneButton = dynamic_cast<KDX3PaneButton*>(fWidgetHost->FindWidget('npan'));
  fMeterHistory = dynamic_cast<KDXMeterHistory*>(fWidgetHost->FindWidget('disp'));
  if (fMeterHistory != nullptr) fMeterHistory->SetSaveSettingsCallback(HandleSaveSettings, this);
  // A hit with the button's own number passes the test in HandleWidgetHit and lays the UI out for
  // the state the button already has.
  if (fPaneButton != nullptr) HandleWidgetHit(short(fPaneButton->QueryWidgetNumber()));
  if (auto* gain = dynamic_cast<KDXParameterReadoutWidget*>(fWidgetHost->FindWidget('gwin'))) {
    gain->SetLabeler(_logValueHelper);
    gain->SetTextValueConverter(_logTextConverter);
  }
  return true;
}

void VXOTransientControllerUI::QueryBounds(VXORect& bounds) {
  if (fWidgetHost == nullptr || !QueryIsInitialized()) {
    VXOWidgetBasedPlugInUI::QueryBounds(bounds);
    return;
  }
  KDXRect r;
  fWidgetHost->QueryBounds(r);
  bounds = VXORect{r.top, r.left, r.right, r.bottom};
}

void VXOTransientControllerUI::HandleWidgetHit(short widget) {
  if (fPaneButton == nullptr || widget != fPaneButton->QueryWidgetNumber()) return;
  SwitchLayout();
}

void VXOTransientControllerUI::SwitchLayout() {
  if (fPaneButton == nullptr) return;
  const long state = fPaneButton->QueryState();
  KDXImage* image = state == 0 ? fImageMinimal : state == 1 ? fImageWindow : state == 2 ? fImageAll : nullptr;
  if (fMeterHistory != nullptr) fMeterHistory->ShowHide(image != fImageMinimal);
  if (image == nullptr) return;  // no picture for the state: bounds and background stay
  fLayout = int(state);
  KDXRect r;
  image->QueryBounds(r);
  const VXOPoint origin = QueryUIOrigin();
  // The host's bounds include the UI origin, while SetUIBounds gets the picture's own. A picture
  // of top 0, left 0, right 670, bottom 360 with origin h 10, v 20 puts the host at top 20, left
  // 10, right 680, bottom 380.
  fWidgetHost->SetBounds(KDXRect(r.top + origin.v, r.left + origin.h, r.right + origin.h, r.bottom + origin.v));
  SetBackgroundImage(image);
  SetUIBounds(VXORect{r.top, r.left, r.right, r.bottom});
}

void VXOTransientControllerUI::UpdateParameterUI(int32_t index, double value) {
  VXOWidgetBasedPlugInUI::UpdateParameterUI(index, value);
  // The base runs first so that the button has the new value when SwitchLayout reads its state.
  // The test for >= 0 keeps an index of -1 from matching a pane parameter that wasn't found.
  if (index == fPaneParameter && fPaneParameter >= 0) SwitchLayout();
}

void VXOTransientControllerUI::UpdateParametersUI(int32_t count, const int32_t* indexes, const double* values) {
  VXOWidgetBasedPlugInUI::UpdateParametersUI(count, indexes, values);
  for (int32_t i = 0; i < count && fPaneParameter >= 0; ++i)
    if (indexes[i] == fPaneParameter) {
      // One switch serves the whole batch: the base call above has already taken all the values,
      // so a repeated index would lay out the same state again.
      SwitchLayout();
      break;
    }
}

void VXOTransientControllerUI::DoSaveMeterHistorySettings() {
  VXOPlugIn* plugin = QueryPlugIn();
  VXOPlugInType* type = plugin != nullptr ? plugin->QueryPlugInType() : nullptr;
  if (type == nullptr) return;
  const OSType signature = type->QueryPlugInTypeSignature();
  for (UInt32 nickname : {UInt32('grng'), UInt32('mgin')}) {
    const int32_t index = plugin->QueryNthParameterFromNickname(nickname);
    // A nickname the plug-in lacks is skipped, and the other is still saved.
    if (index < 0) continue;
    const double value = plugin->QueryNthParameterValue(index);
    UpdatePreference(signature, value, nickname);
  }
}

void VXOTransientControllerUI::HandleSaveSettings(KDXMeterHistory*, void* ui) {
  if (ui != nullptr) static_cast<VXOTransientControllerUI*>(ui)->DoSaveMeterHistorySettings();
}
