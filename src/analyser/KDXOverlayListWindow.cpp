/*
 * Carries out the commands on a transfer-function window's overlays and computes their averages
 * and quotients. A menu choice reaches ProcessItem, which calls the window or switches a flag on
 * the whole list. Loading, averaging and dividing each make a new ResponseSnapshot and hand it to
 * the transfer-function window's AddSnapshot, or delete it on cancel, failure or a null window.
 * The two arithmetic functions do not compare the lengths of their records, so the window does it
 * first. The first selected overlay leads: it sets the length of an average and is the response of
 * a quotient.
 */
#include "analyser/KDXOverlayListWindow.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "analyser/KDXSnapshotController.h"
#include "analyser/KDXSnapshotListWidget.h"
#include "analyser/KDXSpectralSnapshot.h"
#include "analyser/KDXTFSnapshotDialogs.h"
#include "analyser/KDXTransferFunctionWindow.h"
#include "analyser/ResponseSnapshot.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStandardDialogs.h"
#include "platform/carbon/DateTimeUtils.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXScrollBarWidget.h"
#include "platform/carbon/WindowPlacement.h"

namespace {

constexpr UInt32 kBoundsKey = 'tfov';
constexpr UInt32 kBoundsSubKey = 'rect';
constexpr short kOutOfMemoryDialog = 137;
constexpr char kCheckMark = 18;

constexpr const char* kModified =
    "The snapshot '%s' has been modified. Do you want to save it before you remove it from memory?";
constexpr const char* kUnsaved =
    "The snapshot '%s' has not been saved to disk. Do you want to save it before you remove it from memory?";

UInt32 Now() {
  unsigned long now = 0;
  GetDateTime(&now);
  return UInt32(now);
}

// Puts the name in place of the first %s by splicing, not by printf, so a percent sign in a
// snapshot's name stays plain text. A format without %s comes back unchanged.
std::string Named(const char* format, const KDXString& name) {
  std::string text(format);
  const size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  return text.substr(0, at).append(name.GetStorage() != nullptr ? name.GetStorage() : "").append(text, at + 2);
}

bool Usable(double v) { return std::isfinite(v); }

}  // namespace

// ---- the arithmetic

bool KDXAverageResponseSnapshots(const std::vector<ResponseSnapshot*>& records, bool weighting, bool log,
                                 ResponseSnapshot& r) {
  if (records.empty() || records[0]->QueryPointCount() == 0) return false;
  const ResponseSnapshot& f = *records[0];
  // The first record sets the number of points, so the others must hold at least as many;
  // AverageSelectedOverlays drops those of another length beforehand.
  const long points = f.QueryPointCount();
  if (!r.AllocateArrays(f.fFFTSize)) return false;
  r.fHertzPerBin = f.fHertzPerBin;
  r.fInvert = r.fSmooth = r.fVisible = 0;
  const double n = double(records.size());
  // Both sets of sums are gathered in one pass because the choice between them falls at each
  // point: one bin may take the weighted mean and the next the plain one.
  for (long i = 0; i < points; ++i) {
    double weights = 0, wm = 0, wp = 0, wc = 0, wf = 0;  // weighted sums
    double m = 0, p = 0, c = 0, fd = 0;                  // plain sums
    for (const ResponseSnapshot* s : records) {
      // The logarithm of 0 would be minus infinity and pull the whole mean to 0. With FLT_MIN,
      // whose logarithm is about -87.3, a partner of magnitude 1 still gives exp(-43.7), about
      // 1e-19.
      const double magnitude = log ? std::log(double(s->fMagnitude[i] > 0 ? s->fMagnitude[i] : FLT_MIN))
                                   : double(s->fMagnitude[i]);
      const double w = s->fFadeData1[i];
      weights += w;
      wm += w * magnitude;
      wp += w * s->fPhase[i];
      wc += w * w;
      wf += w * s->fFadeData2[i];
      m += magnitude;
      p += s->fPhase[i];
      c += s->fFadeData1[i];
      fd += s->fFadeData2[i];
    }
    double mean, phase, coherence, fade;
    if (weighting && weights != 0 && Usable(1 / weights)) {
      const double k = 1 / weights;
      mean = k * wm;
      phase = k * wp;
      // The coherence is its own weight here. Coherences 1 and 0.5 give weights 1.5 and wc 1.25,
      // so the result is sqrt(0.833), about 0.91, where the plain mean would be 0.75.
      coherence = std::sqrt(std::fabs(k * wc));
      fade = k * wf;
    } else {
      mean = m / n;
      phase = p / n;
      coherence = c / n;
      fade = fd / n;
    }
    // Undoes the logarithm: unweighted magnitudes 2 and 8 average to 4 with log and to 5 without.
    r.fMagnitude[i] = float(log ? std::exp(mean) : mean);
    r.fPhase[i] = float(phase);
    r.fFadeData1[i] = float(coherence);
    r.fFadeData2[i] = float(fade);
  }
  return true;
}

bool KDXDivideResponseSnapshots(const ResponseSnapshot& a, const ResponseSnapshot& b, ResponseSnapshot& r) {
  if (!r.AllocateArrays(a.fFFTSize)) return false;
  r.fHertzPerBin = a.fHertzPerBin;
  r.fInvert = r.fSmooth = r.fVisible = 0;
  const long points = r.QueryPointCount();
  for (long i = 0; i < points; ++i) {
    const float ratio = a.fMagnitude[i] / b.fMagnitude[i];
    r.fPhase[i] = a.fPhase[i] - b.fPhase[i];
    // The ratio is already taken, but a float division by 0 only yields infinity or NaN, and this
    // test keeps either out of the result. With both fades 0 the point has no weight in a later
    // weighted average; its phase difference stays.
    if (b.fMagnitude[i] == 0 || !std::isfinite(ratio)) {
      r.fMagnitude[i] = 1.0f;
      r.fFadeData1[i] = r.fFadeData2[i] = 0.0f;
    } else {
      r.fMagnitude[i] = ratio;
      // Fades of 0.9 and 0.4 give sqrt(0.36), which is 0.6; a 0 on either side gives 0.
      r.fFadeData1[i] = std::sqrt(a.fFadeData1[i] * b.fFadeData1[i]);
      r.fFadeData2[i] = std::sqrt(a.fFadeData2[i] * b.fFadeData2[i]);
    }
  }
  return true;
}

// ---- the popup

KDXOverlayListWindowPopupWidget::KDXOverlayListWindowPopupWidget(const KDXRect& bounds, const KDXString& name,
                                                                 KDXWidgetHost* host, short menuId,
                                                                 KDXOverlayListWindow* window)
    : KDXWindowPopupWidget(bounds, name, host, menuId), fWindow(window) {}

void KDXOverlayListWindowPopupWidget::AdjustMenu() {
  const long selected = fWindow->QueryList()->QueryNumberSelected();
  for (short item : {1, 4, 6}) fMenu->SetItemEnable(item, selected > 0);
  fMenu->SetItemEnable(19, selected == 2);
}

void KDXOverlayListWindowPopupWidget::SetAskItemChecked(int checked) { fMenu->SetItemMark(17, checked ? kCheckMark : 0); }

// Item numbers are places in the command menu, so the numbers here, in AdjustMenu and in
// SetAskItemChecked must change together with it.
void KDXOverlayListWindowPopupWidget::ProcessItem(short item) {
  KDXOverlayListWidget* list = fWindow->QueryList();
  switch (item) {
    case 1: fWindow->SaveSelectedOverlays(); break;
    case 2: fWindow->LoadOverlayFromDisk(); break;
    case 4:
      fWindow->DeleteSelectedOverlays();
      list->RefreshTraces();
      break;
    case 6: fWindow->AverageSelectedOverlays(); break;
    case 8: list->SetAllSmooth(1); break;
    case 9: list->SetAllSmooth(0); break;
    case 11: list->SetAllInverted(1); break;
    case 12: list->SetAllInverted(0); break;
    case 14: list->SetAllVisible(1); break;
    case 15: list->SetAllVisible(0); break;
    case 17: {
      // The list's setting is the one that counts; the stored preference and the menu mark are
      // brought into step with it.
      const SInt32 ask = list->QueryAskBeforeRemoving() ? 0 : 1;
      list->SetAskBeforeRemoving(ask);
      UpdatePreference('snap', ask, 'ask ');
      SetAskItemChecked(ask);
      break;
    }
    case 19: fWindow->DivideSelectedOverlays(); break;
    default: break;
  }
}

// ---- the window

KDXOverlayListWindow::KDXOverlayListWindow(KDXTransferFunctionWindow* owner)
    : KDXSnapshotListWindow(KDXString("Overlay List")), fTransferFunctionWindow(owner) {
  KDXRect largest;
  QueryMaximumWindowBounds(largest);
  // The sides come as top, left, right, bottom. With a right screen edge of 1024 the default
  // window spans 721 to 1021 across and 38 to 188 down.
  KDXRect bounds(38, largest.right - 3 - 300, largest.right - 3, 188);
  KDXRect stored;
  QueryPreferenceDefault(kBoundsKey, stored, KDXRect(), kBoundsSubKey);
  if (!stored.IsEmpty() && fWindPtr != nullptr) {
    // The stored structure bounds hold the frame around the content.
    Rect widths{0, 0, 0, 0};
    GetWindowStructureWidths(fWindPtr, &widths);
    // A stored top of 100 under a title bar 22 high gives a content top of 122. Taken as content
    // bounds unchanged, the stored rectangle would make the window larger by its frame.
    bounds = KDXRect(stored.top + widths.top, stored.left + widths.left, stored.right - widths.right,
                     stored.bottom - widths.bottom);
  }
  Rect fit = bounds;  // stored on another screen: reachable on this one
  vxo::carbon::ConstrainContentToScreen(fWindPtr, &fit);
  SetWindowBounds(KDXRect(fit), 0);
  KDXRect content;
  QueryWindowPhysicalBounds(content);
  content = KDXRect(0, 0, content.Width(), content.Height());
  KDXWidgetHost::SetBounds(content);
  fOverlayList = new KDXOverlayListWidget(
      KDXRect(content.top + 15, content.left + 14, content.right - 13, content.bottom - 13), this);
  KDXAssertText(fOverlayList != nullptr, "fOverlayList!= NULL", "");
  fList = fOverlayList;
  fOverlayList->SetCustomFont(KDXBoldStandardGUIFont());
  fCommandPopup = new KDXOverlayListWindowPopupWidget(KDXRect(0, content.right - 14, content.right + 2, 15),
                                                      KDXString("Commands"), this, kKDXOverlayListMenu, this);
  fPopup = fCommandPopup;
  fCommandPopup->SetAskItemChecked(fOverlayList->QueryAskBeforeRemoving());
  FinishConstruction(_OverlayListScrollHelper);
}

KDXOverlayListWindow::~KDXOverlayListWindow() {
  // The list first: its rows are widgets of this window.
  if (fOverlayList != nullptr) RemoveWidget(fOverlayList);
  if (fCommandPopup != nullptr) RemoveWidget(fCommandPopup);
  // fList and fPopup named the two widgets just removed, so they are cleared before the base
  // destructor runs.
  fList = nullptr;
  fPopup = nullptr;
}

void KDXOverlayListWindow::PositionChanged() {
  Rect s{0, 0, 0, 0};
  // Without a window the empty rectangle is stored, which the constructor takes as nothing stored.
  if (fWindPtr != nullptr) GetWindowBounds(fWindPtr, kWindowStructureRgn, &s);
  UpdatePreference(kBoundsKey, KDXRect(s), kBoundsSubKey);
}

void KDXOverlayListWindow::AddOverlay(ResponseSnapshot* record) {
  fNeedsFullRedraw = 1;
  fOverlayList->AddOverlay(record);
  UpdateScrollBar(true);
  if (IsVisible()) Draw();
}

void KDXOverlayListWindow::DeleteSelectedOverlays() {
  fOverlayList->DeleteSelectedOverlays();
  UpdateScrollBar(true);
  fOverlayList->Draw();
  fOverlayList->FlushParent();
  if (fTransferFunctionWindow != nullptr) fTransferFunctionWindow->RefreshTraces();
}

void KDXOverlayListWindow::SaveSelectedOverlays() {
  for (long i = 0; i < fOverlayList->QueryCount(); ++i) {
    if (!fOverlayList->IsRowSelected(i)) continue;
    // The first save that returns 0 ends the run and leaves the later selected rows unsaved; the
    // rows before it stay saved.
    if (!fOverlayList->QueryNthOverlay(i)->SaveSnapshot(0)) return;
    fOverlayList->RefreshOverlay(i);
  }
}

void KDXOverlayListWindow::LoadOverlayFromDisk() {
  FSSpec file{};
  if (!ChooseFile(CFSTR("OVERLAY"), kResponseSnapshotFileType, ".tfm", file)) return;
  auto* record = new ResponseSnapshot(file);
  // The record belongs to this method until AddSnapshot is called with it. An unreadable file is
  // reported; a valid record without a transfer-function window is deleted with no message.
  if (!record->QueryIsValid() || fTransferFunctionWindow == nullptr) {
    if (!record->QueryIsValid()) ReportUnreadableFile(file, "a transfer-function snapshot");
    delete record;
    return;
  }
  fTransferFunctionWindow->AddSnapshot(record);
}

void KDXOverlayListWindow::AverageSelectedOverlays() {
  ResponseSnapshot* first = fOverlayList->QueryNthSelectedOverlay(0);
  if (first == nullptr) return;
  auto* result = new ResponseSnapshot;
  result->fTimeStamp = Now();
  // The dialog comes before any arithmetic because it supplies the weighting and log choices, and
  // on cancel only the empty record has to be deleted.
  KDXTFSnapshotAverageDialog dialog(*result, 1);
  if (dialog.QueryWasCancelled()) {
    delete result;
    return;
  }
  std::vector<ResponseSnapshot*> included{first};
  // The null after the last selected overlay ends the loop. A record that does not fit is named in
  // a message and skipped, and the average goes on with the rest, if need be with the first alone.
  for (long n = 1; ResponseSnapshot* s = fOverlayList->QueryNthSelectedOverlay(n); ++n) {
    if (s->fFFTSize != first->fFFTSize || s->QueryPointCount() == 0) {
      KDXShowSnapshotMessage(
          Named("'%s' could not be included in the average because it is a different length than the first "
                "snapshot.",
                s->fName)
              .c_str());
      continue;
    }
    included.push_back(s);
  }
  if (!KDXAverageResponseSnapshots(included, dialog.QueryUseCoherenceWeighting() != 0,
                                   dialog.QueryUseLogAveraging() != 0, *result)) {
    delete result;
    KDXMessageDialog memory(kOutOfMemoryDialog, 1, 0);
    return;
  }
  if (fTransferFunctionWindow != nullptr) fTransferFunctionWindow->AddSnapshot(result);
  else delete result;
}

void KDXOverlayListWindow::DivideSelectedOverlays() {
  ResponseSnapshot* a = fOverlayList->QueryNthSelectedOverlay(0);
  ResponseSnapshot* b = fOverlayList->QueryNthSelectedOverlay(1);
  if (a == nullptr || b == nullptr) {
    KDXShowSnapshotMessage(
        "The transfer function cannot be created because two spectral snapshots need to be selected.");
    return;
  }
  // The division runs over the result's point count and checks neither input, so records of
  // unequal length must be turned away here.
  if (a->fFFTSize != b->fFFTSize || a->QueryPointCount() != b->QueryPointCount()) {
    KDXShowSnapshotMessage(
        "The transfer function cannot be created because both spectral snapshots must be of the same analysis "
        "depth.");
    return;
  }
  auto* result = new ResponseSnapshot;
  result->fTimeStamp = Now();
  // With Hall as the first selected overlay and Desk as the second, the comment reads Source:
  // Desk, then Response: Hall, parted by a carriage return, the classic Mac line end.
  const std::string comment = std::string("Source: ") + (b->fName.GetStorage() ? b->fName.GetStorage() : "") +
                              "\rResponse: " + (a->fName.GetStorage() ? a->fName.GetStorage() : "");
  result->fComment = comment.c_str();
  KDXTFSnapshotDialog dialog(*result, 1);
  if (dialog.QueryWasCancelled()) {
    delete result;
    return;
  }
  if (!KDXDivideResponseSnapshots(*a, *b, *result)) {
    delete result;
    KDXMessageDialog memory(kOutOfMemoryDialog, 1, 0);
    return;
  }
  if (fTransferFunctionWindow != nullptr) fTransferFunctionWindow->AddSnapshot(result);
  else delete result;
}

int KDXOverlayListWindow::CheckSnapshotsForSave(int all) { return fOverlayList->CheckForSave(all, kModified, kUnsaved); }
