/*
 * Runs a list window of spectra and the command popup that works on its selected rows. A menu
 * choice enters ProcessItem, which calls the matching window method; that method walks the
 * selection held by the list widget. A loaded or averaged record joins the list through
 * AddSnapshot, while a transfer function is handed to another window. The two arithmetic functions
 * know nothing of windows, so the size checks, dialogs and clean-up stay with the methods that
 * call them.
 */
#include "analyser/KDXSpectralSnapshotsWindow.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "analyser/KDXItemControlWindow.h"
#include "analyser/KDXSnapshotListWidget.h"
#include "analyser/KDXSpecSnapshotDialogs.h"
#include "analyser/KDXSpectralSnapshot.h"
#include "analyser/KDXTFSnapshotDialogs.h"
#include "analyser/KDXTransferFunctionWindow.h"
#include "analyser/ResponseSnapshot.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/TWindManager.h"
#include "platform/carbon/DateTimeUtils.h"
#include "widgets/KDXScrollBarWidget.h"

namespace {

constexpr short kOutOfMemoryDialog = 137;
constexpr char kCheckMark = 18;
constexpr UInt32 kThirdKey = 'thrd';
constexpr UInt32 kThirdSubKey = 'octv';

constexpr const char* kModified =
    "The spectral snapshot '%s' has been modified. Do you want to save it before you remove it from memory?";
constexpr const char* kUnsaved =
    "The spectral snapshot '%s' has not been saved to disk. Do you want to save it before you remove it from "
    "memory?";

// Building a std::string from a null pointer is undefined, so a string without storage is read as
// empty.
std::string Text(const KDXString& s) { return s.GetStorage() != nullptr ? s.GetStorage() : ""; }

// The value starts at 1 and the query's default is 1 as well, so a preference that was never
// written counts as on.
SInt32 ThirdOctaves() {
  SInt32 on = 1;
  QueryPreferenceDefault(kThirdKey, on, SInt32(1), kThirdSubKey);
  return on;
}

// Null both when no such window is found and when the one found is of another class; the caller
// has to test for it.
KDXTransferFunctionWindow* FrontTransferFunctionWindow() {
  return dynamic_cast<KDXTransferFunctionWindow*>(gWindowServer.FindFrontWind('trsW'));
}

}  // namespace

// ---- the arithmetic

float* KDXAverageSpectra(KDXSpectralSnapshot* const* snapshots, long count, KDXString& comment) {
  // Null here looks the same to a caller as a failed allocation, so AverageSelectedSnapshots rules
  // out an empty selection before it calls.
  if (count < 1) return nullptr;
  const KDXSpectralSnapshot& f = *snapshots[0];
  const long n = f.QueryDatasize();
  float* sum = new (std::nothrow) float[size_t(n > 0 ? n : 1)];
  if (sum == nullptr) return nullptr;
  for (long i = 0; i < n; ++i) sum[i] = f.QueryData()[i];
  KDXString name;
  f.QueryName(name);
  std::string text = "Average of: " + Text(name) + " ";
  // The first spectrum is already in sum, so the count starts at 1 and the loop at index 1.
  long included = 1;
  for (long k = 1; k < count; ++k) {
    const KDXSpectralSnapshot& s = *snapshots[k];
    // Both values must match the first spectrum exactly, since bins are added index by index and
    // would otherwise stand for different frequencies. A spectrum left out is missing from the
    // comment and from the divisor too.
    if (s.QueryDatasize() != n || s.QueryHertzPerBin() != f.QueryHertzPerBin()) continue;
    for (long i = 0; i < n; ++i) sum[i] += s.QueryData()[i];
    s.QueryName(name);
    text += Text(name) + " ";
    ++included;
  }
  // Divides by the number really added, not by count: with sizes 1024, 1024 and 2048, included is
  // 2 and the scale 0.5, so bins of 1.0 and 3.0 average to 2.0.
  const float scale = 1.0f / float(included);
  for (long i = 0; i < n; ++i) sum[i] *= scale;
  comment = text.c_str();
  return sum;
}

bool KDXTransferFunctionFromSpectra(const KDXSpectralSnapshot& response, const KDXSpectralSnapshot& source,
                                    ResponseSnapshot& t) {
  // Only the response is asked for its size, so the source must hold at least as many bins.
  // CreateTransferFunctionFromSelectedSnapshots compares the sizes before it calls.
  const long n = response.QueryDatasize();
  if (n < 1 || !t.AllocateArrays(2 * n)) return false;
  // The value taken from the spectrum is divided by the analysis length: 44100 with 4096 bins
  // gives 44100 / 8192, about 5.38.
  t.fHertzPerBin = response.QueryHertzPerBin() / float(2 * n);
  const float* rs = response.QueryData();
  const float* sr = source.QueryData();
  for (long i = 0; i < n; ++i) {
    // The division comes before the test for a zero source, which floating point allows: 0 / 0
    // gives a NaN and 1 / 0 an infinity, and usable turns both away. A response of 0.5 over a
    // source of 0.25 is stored as 2.
    const float ratio = rs[i] / sr[i];
    const bool usable = sr[i] != 0 && std::isfinite(ratio);
    t.fMagnitude[i] = usable ? ratio : 1.0f;
    t.fPhase[i] = 0.0f;
    t.fFadeData1[i] = t.fFadeData2[i] = usable ? 1.0f : 0.0f;
  }
  // The Nyquist point has no bin of its own.
  t.fMagnitude[n] = t.fMagnitude[n - 1];
  t.fPhase[n] = t.fPhase[n - 1];
  t.fFadeData1[n] = t.fFadeData1[n - 1];
  t.fFadeData2[n] = t.fFadeData2[n - 1];
  return true;
}

// ---- the popup

KDXSpectralSnapshotsWindowPopupWidget::KDXSpectralSnapshotsWindowPopupWidget(const KDXRect& bounds,
                                                                             const KDXString& name,
                                                                             KDXWidgetHost* host, short menuId,
                                                                             KDXSpectralSnapshotsWindow* window)
    : KDXWindowPopupWidget(bounds, name, host, menuId), fWindow(window) {
  // Only item 12 can be marked here. The mark of item 9 depends on the list's setting, so the
  // window sets it once both widgets exist.
  SetExportThirdOctavesItemChecked(ThirdOctaves());
}

// Works from the selection at the moment of the call, so the window must have its list by then.
// Items it does not name keep the state they have.
void KDXSpectralSnapshotsWindowPopupWidget::AdjustMenu() {
  const long selected = fWindow->QueryList()->QueryNumberSelected();
  for (short item : {1, 4, 6, 11}) fMenu->SetItemEnable(item, selected > 0);
  fMenu->SetItemEnable(7, selected == 2);
}

void KDXSpectralSnapshotsWindowPopupWidget::SetAskItemChecked(int checked) {
  fMenu->SetItemMark(9, checked ? kCheckMark : 0);
}

void KDXSpectralSnapshotsWindowPopupWidget::SetExportThirdOctavesItemChecked(int checked) {
  fMenu->SetItemMark(12, checked ? kCheckMark : 0);
}

// Changes the stored preference only. ProcessItem reads it back afterwards to set the check mark,
// so the mark follows what was stored.
void KDXSpectralSnapshotsWindowPopupWidget::ToggleExportThirdOctaves() {
  UpdatePreference(kThirdKey, SInt32(ThirdOctaves() ? 0 : 1), kThirdSubKey);
}

void KDXSpectralSnapshotsWindowPopupWidget::ProcessItem(short item) {
  KDXSpectralSnapshotsWidget* list = fWindow->QueryList();
  switch (item) {
    case 1: fWindow->SaveSelectedSnapshots(); break;
    case 2: fWindow->LoadSnapshotFromDisk(); break;
    case 4: fWindow->DeleteSelectedSnapshots(); break;
    case 6: fWindow->AverageSelectedSnapshots(); break;
    case 7: fWindow->CreateTransferFunctionFromSelectedSnapshots(); break;
    case 9: {
      // The new setting goes to three places: the list, which acts on it, the preference, which
      // keeps it, and the check mark, which shows it. Leaving one out would let them disagree.
      const SInt32 ask = list->QueryAskBeforeRemoving() ? 0 : 1;
      list->SetAskBeforeRemoving(ask);
      UpdatePreference('snap', ask, 'ask ');
      SetAskItemChecked(ask);
      break;
    }
    case 11: fWindow->ExportSelectedSnapshots(); break;
    case 12:
      ToggleExportThirdOctaves();
      SetExportThirdOctavesItemChecked(ThirdOctaves());
      break;
    default: break;
  }
}

// ---- the window

KDXSpectralSnapshotsWindow* ShowSpectralSnapshotsWindow() {
  if (auto* w = dynamic_cast<KDXSpectralSnapshotsWindow*>(gWindowServer.FindFrontWind('ssnL'))) {
    w->Show();
    return w;
  }
  return new KDXSpectralSnapshotsWindow;
}

KDXSpectralSnapshotsWindow::KDXSpectralSnapshotsWindow()
    : KDXSnapshotListWindow(KDXString("Spectral Snapshot List")) {
  KDXRect largest;
  QueryMaximumWindowBounds(largest);
  // KDXRect takes top, left, right, bottom here. With a largest right edge of 1024 the window
  // spans 721 to 1021 across and 38 to 188 down, so it is 300 wide and 150 high near the right
  // edge.
  SetWindowBoundsNoForce(KDXRect(38, largest.right - 3 - 300, largest.right - 3, 188), 0);
  // Leaving here keeps both widget pointers null, which is why AddSnapshot, CheckSnapshotsForSave
  // and the destructor test them.
  if (fWindPtr == nullptr) return;  // no port: no widgets, hidden
  KDXRect content;
  QueryWindowPhysicalBounds(content);
  // Moves the rectangle to a zero origin, because the widgets below are placed relative to the
  // content and not to the screen.
  content = KDXRect(0, 0, content.Width(), content.Height());
  KDXWidgetHost::SetBounds(content);
  fSpectralSnapshots = new KDXSpectralSnapshotsWidget(
      KDXRect(content.top + 15, content.left + 14, content.right - 13, content.bottom - 13), this);
  KDXAssertText(fSpectralSnapshots != nullptr, "fSpectralSnapshots!= NULL", "");
  // The base class works through fList and fPopup, which name the same widgets as the typed
  // pointers. Both are set before FinishConstruction runs.
  fList = fSpectralSnapshots;
  fSpectralSnapshots->SetCustomFont(KDXBoldStandardGUIFont());
  // Sits in the 15 high strip that the list leaves free at the top, 16 wide and reaching 2 past
  // the right edge of the content.
  fCommandPopup = new KDXSpectralSnapshotsWindowPopupWidget(KDXRect(0, content.right - 14, content.right + 2, 15),
                                                            KDXString("Commands"), this, kKDXSpectralSnapshotsMenu,
                                                            this);
  fPopup = fCommandPopup;
  fCommandPopup->SetAskItemChecked(fSpectralSnapshots->QueryAskBeforeRemoving());
  FinishConstruction(_SpectralSnapshotsScrollHelper);
}

KDXSpectralSnapshotsWindow::~KDXSpectralSnapshotsWindow() {
  if (fSpectralSnapshots != nullptr) RemoveWidget(fSpectralSnapshots);
  if (fCommandPopup != nullptr) RemoveWidget(fCommandPopup);
  // The base destructor runs after this one, so its pointers are cleared to keep it from reaching
  // widgets that have been removed.
  fList = nullptr;
  fPopup = nullptr;
}

// Takes the record over in every case: without a list it is deleted at once, so a caller must not
// use its pointer after the call.
void KDXSpectralSnapshotsWindow::AddSnapshot(KDXSpectralSnapshot* record) {
  if (fSpectralSnapshots == nullptr) {
    delete record;
    return;
  }
  fNeedsFullRedraw = 1;
  fSpectralSnapshots->AddSnapshot(record);
  // The scroll range depends on the number of rows, so it is brought up to date after the record
  // is in and before anything is drawn.
  UpdateScrollBar(true);
  if (IsVisible()) Draw();
}

void KDXSpectralSnapshotsWindow::DeleteSelectedSnapshots() {
  fSpectralSnapshots->DeleteSelectedSnapshots();
  UpdateScrollBar(true);
  fSpectralSnapshots->Draw();
  fSpectralSnapshots->FlushParent();
}

void KDXSpectralSnapshotsWindow::SaveSelectedSnapshots() {
  // Stops at the first row whose save returns false. With rows 0, 2 and 5 selected and a failure
  // at 2, row 0 stays saved and refreshed and row 5 is not tried.
  for (long i = 0; i < fSpectralSnapshots->QueryCount(); ++i) {
    if (!fSpectralSnapshots->IsRowSelected(i)) continue;
    if (!fSpectralSnapshots->QueryNthSnapshot(i)->SaveSnapshot(0)) return;
    fSpectralSnapshots->RefreshSnapshot(i);
  }
}

void KDXSpectralSnapshotsWindow::ExportSelectedSnapshots() {
  // Follows the same rule as saving: the first export that returns false ends the run, and the
  // rows done before it keep their result.
  for (long i = 0; i < fSpectralSnapshots->QueryCount(); ++i) {
    if (!fSpectralSnapshots->IsRowSelected(i)) continue;
    if (!fSpectralSnapshots->QueryNthSnapshot(i)->ExportSnapshot(1)) return;
    fSpectralSnapshots->RefreshSnapshot(i);
  }
}

void KDXSpectralSnapshotsWindow::LoadSnapshotFromDisk() {
  FSSpec file{};
  if (!ChooseFile(CFSTR("SSNAP"), kKDXSpectralSnapshotFileType, ".snap", file)) return;
  auto* record = new KDXSpectralSnapshot(file);
  if (!record->QueryIsValid()) {
    // The record is not in the list yet, so it has to be deleted here; the report needs only the
    // file.
    delete record;
    ReportUnreadableFile(file, "a spectral snapshot");
    return;
  }
  AddSnapshot(record);
}

void KDXSpectralSnapshotsWindow::AverageSelectedSnapshots() {
  std::vector<KDXSpectralSnapshot*> selected;
  // The list answers null past its last selected row, and that ends the loop.
  for (long n = 0; KDXSpectralSnapshot* s = fSpectralSnapshots->QueryNthSelectedSnapshot(n); ++n)
    selected.push_back(s);
  if (selected.empty()) return;
  KDXString comment;
  float* sum = KDXAverageSpectra(selected.data(), long(selected.size()), comment);
  if (sum == nullptr) {
    KDXMessageDialog memory(kOutOfMemoryDialog, 1, 0);
    return;
  }
  unsigned long now = 0;
  GetDateTime(&now);
  // Size and rate come from the first selected spectrum because KDXAverageSpectra measures the
  // others against that one.
  auto* record = new KDXSpectralSnapshot(sum, selected[0]->QueryDatasize(), selected[0]->QueryHertzPerBin(),
                                         KDXString(""), UInt32(now));
  record->SetComments(comment);
  KDXSpecSnapshotAverageDialog dialog(record);
  // Until the dialog has been answered the record belongs to this method, so a cancel must delete
  // it.
  if (dialog.QueryWasCancelled()) delete record;
  else AddSnapshot(record);
}

void KDXSpectralSnapshotsWindow::CreateTransferFunctionFromSelectedSnapshots() {
  // The popup enables its item for exactly two rows, but the method checks again because it is
  // public and reads two rows below.
  if (fSpectralSnapshots->QueryNumberSelected() != 2) {
    KDXShowSnapshotMessage(
        "The transfer function cannot be created because two spectral snapshots need to be selected.");
    return;
  }
  // Order decides the result: the first selected spectrum is divided by the second.
  KDXSpectralSnapshot* response = fSpectralSnapshots->QueryNthSelectedSnapshot(0);
  KDXSpectralSnapshot* source = fSpectralSnapshots->QueryNthSelectedSnapshot(1);
  // The arithmetic reads the source with the response's bin count, so unequal sizes would run past
  // the shorter array.
  if (response->QueryDatasize() != source->QueryDatasize()) {
    KDXShowSnapshotMessage(
        "The transfer function cannot be created because both spectral snapshots must be of the same analysis "
        "depth.");
    return;
  }
  if (response->QueryHertzPerBin() != source->QueryHertzPerBin()) {
    KDXShowSnapshotMessage(
        "The transfer function cannot be created because both spectral snapshots must have the same sample rate.");
    return;
  }
  // Owned by this method until the target window receives it on the last line; each earlier return
  // after this point deletes it.
  auto* t = new ResponseSnapshot;
  unsigned long now = 0;
  GetDateTime(&now);
  t->fTimeStamp = UInt32(now);
  KDXString rs, sr;
  response->QueryName(rs);
  source->QueryName(sr);
  t->fComment = ("Source: " + Text(sr) + "\rResponse: " + Text(rs)).c_str();
  // The dialog is posed inside its constructor, so the answer is known on the next line. Asking
  // before the arithmetic means a cancel costs no arrays and no calculation.
  KDXTFSnapshotDialog dialog(*t, 1);
  if (dialog.QueryWasCancelled()) {
    delete t;
    return;
  }
  if (!KDXTransferFunctionFromSpectra(*response, *source, *t)) {
    delete t;
    KDXMessageDialog memory(kOutOfMemoryDialog, 1, 0);
    return;
  }
  KDXTransferFunctionWindow* target = FrontTransferFunctionWindow();
  if (target == nullptr) {
    // Without an open transfer function window, the item control window is asked to show one and
    // the search is made a second time.
    if (auto* items = dynamic_cast<KDXItemControlWindow*>(gWindowServer.FindFrontWind('itCW'))) {
      items->SetTransferFunctionVisibility(1);
      target = FrontTransferFunctionWindow();
    }
  }
  if (target == nullptr) {
    delete t;
    KDXShowSnapshotMessage(
        "The transfer function cannot be created because the Transfer function enviroment cannot be found.");
    return;
  }
  target->AddSnapshot(t);
}

int KDXSpectralSnapshotsWindow::CheckSnapshotsForSave(int all) {
  // A window without a list has nothing to save and answers 0.
  return fSpectralSnapshots != nullptr ? fSpectralSnapshots->CheckForSave(all, kModified, kUnsaved) : 0;
}
