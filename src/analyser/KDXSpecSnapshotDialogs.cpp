/*
 * Runs the modal dialogs that take spectral snapshots from a panel or edit an existing one. A
 * constructor builds the dialog from its resource, fills the items and, when asked to, poses it,
 * so the whole exchange can be over before the constructor returns. The shared loop reduces the
 * outcome to fItemHit, and the derived PoseModal methods read the items back and act only when
 * that is 1. Item numbers tie the code to the resources, so both have to change together.
 */
#include "analyser/KDXSpecSnapshotDialogs.h"

#include <string>
#include <vector>

#include "analyser/KDXSpectralPanelBase.h"
#include "analyser/KDXSpectralSnapshot.h"
#include "analyser/KDXSpectralSnapshotsWindow.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/TMenuManager.h"
#include "platform/carbon/DateTimeUtils.h"
#include "platform/carbon/Dialogs.h"

namespace {

constexpr short kOutOfWindowDialog = 137;

// The first byte of a Pascal string is its length: the bytes 3, 'a', 'b', 'c' give "abc", with no
// terminator needed.
std::string FromPascal(const Str255 s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// A string without storage becomes "", because std::string must not be built from a null pointer.
std::string Text(const KDXString& s) { return s.GetStorage() != nullptr ? s.GetStorage() : ""; }

}  // namespace

void KDXFormatSnapshotTime(UInt32 timeStamp, KDXString& text) {
  Str255 date, time;
  DateString(timeStamp, abbrevDate, date, nullptr);
  TimeString(timeStamp, true, time, nullptr);
  text = (FromPascal(date) + " " + FromPascal(time)).c_str();
}

void KDXPoseSpecSnapshotDialog(KDXSpectralPanelBase* panel, const KDXString& name1, const KDXString& name2, int c10,
                               int c11, int c12, int c13, int c14, int c15) {
  // The dialog lives only for this call: poseNow 1 makes the constructor run the modal loop and
  // take the snapshots.
  KDXSpecSnapshotDialog dialog(panel, name1, name2, c10, c11, c12, c13, c14, c15, 1);
}

// ---- KDXSpecDialogBase

bool KDXSpecDialogBase::Build(short resource) {
  if (!InitDialogWindow(resource)) return false;
  SetDefault(1);
  SetCancel(2);
  CenterWindow();
  return true;
}

// Poses until OK or Cancel. The inherited call gives a zero-based index, so 0 becomes item 1 and 1
// becomes item 2; another item, such as index 9 for box 10, goes round again unless a quit was
// accepted.
short KDXSpecDialogBase::PoseModal() {
  // Preset to Cancel, so that leaving through a negative index or a quit counts as cancelled.
  fItemHit = 2;
  for (;;) {
    const short index = KDXDialogWindow::PoseModal();
    if (index < 0) break;
    if (index == 0 || index == 1) {
      fItemHit = short(index + 1);
      break;
    }
    if (vxo::carbon::ModalQuitAccepted()) break;
  }
  if (gMenuManager != nullptr) gMenuManager->EnableAllMenus();
  Hide();
  return fItemHit;
}

void KDXSpecDialogBase::DrawUserItem(short item) {
  if (item == 3) DefaultOutlineDrawer(3);
}

void KDXSpecDialogBase::SetItemText(short item, const KDXString& text) {
  const std::string s = Text(text);
  SetText(item, s.c_str(), long(s.size()));
}

// Reads an item through a zero-filled buffer one byte longer than the text: 5 characters get 6
// bytes. An empty item, or a length below zero, yields an empty string without calling GetText.
void KDXSpecDialogBase::QueryItemText(short item, KDXString& text) {
  const long length = GetTextLength(item);
  std::vector<char> buffer(size_t(length > 0 ? length : 0) + 1, '\0');
  if (length > 0) GetText(item, buffer.data(), length + 1);
  text = buffer.data();
}

// ---- KDXSpecSnapshotDialog

KDXSpecSnapshotDialog::KDXSpecSnapshotDialog(KDXSpectralPanelBase* panel, const KDXString& name1,
                                             const KDXString& name2, int c10, int c11, int c12, int c13, int c14,
                                             int c15, int poseNow)
    : fPanel(panel) {
  // The time is read once, on opening, so all snapshots from this dialog carry the same stamp, the
  // one shown in item 4, however long the dialog stays open.
  unsigned long now = 0;
  GetDateTime(&now);
  fTimeStamp = UInt32(now);
  if (!Build(159)) return;
  KDXString when;
  KDXFormatSnapshotTime(fTimeStamp, when);
  SetItemText(4, when);
  SetItemText(5, name1);
  SetItemText(6, name2);
  // The array order is the item order from 10 to 15, which the curve table in TakeSnapshots relies
  // on; a nonzero argument switches its box on as 1.
  const int boxes[6] = {c10, c11, c12, c13, c14, c15};
  for (short i = 0; i < 6; ++i) SetControlItemValue(short(10 + i), boxes[i] ? 1 : 0);
  // Inside the constructor this virtual call reaches this class's PoseModal, not an override in a
  // subclass.
  if (poseNow) PoseModal();
}

short KDXSpecSnapshotDialog::PoseModal() {
  KDXSpecDialogBase::PoseModal();
  if (!QueryWasCancelled()) TakeSnapshots();
  return fItemHit;
}

// Reads the items after the dialog was hidden, so it must run while the dialog object still
// exists. Names come from the edited fields: "Left" in item 5 with box 11 on gives "Left.avg".
void KDXSpecSnapshotDialog::TakeSnapshots() {
  KDXString name1, name2, comments;
  QueryItemText(5, name1);
  QueryItemText(6, name2);
  QueryItemText(18, comments);
  KDXSpectralSnapshotsWindow* window = ShowSpectralSnapshotsWindow();
  if (window == nullptr) {
    KDXMessageDialog message(kOutOfWindowDialog, 1, 0);
    return;
  }
  if (fPanel == nullptr) return;
  // Ties a box to the panel method that supplies its curve, the field its name comes from and the
  // suffix that tells the curves of one trace apart.
  struct Curve {
    short item;
    float* (KDXSpectralPanelBase::*query)();
    const KDXString* name;
    const char* suffix;
  };
  const Curve curves[6] = {
      {10, &KDXSpectralPanelBase::QueryInstantaneousSnap1, &name1, ".inst"},
      {11, &KDXSpectralPanelBase::QueryAverageSnap1, &name1, ".avg"},
      {12, &KDXSpectralPanelBase::QueryPeakSnap1, &name1, ".pk"},
      {13, &KDXSpectralPanelBase::QueryInstantaneousSnap2, &name2, ".inst"},
      {14, &KDXSpectralPanelBase::QueryAverageSnap2, &name2, ".avg"},
      {15, &KDXSpectralPanelBase::QueryPeakSnap2, &name2, ".pk"},
  };
  for (const Curve& c : curves) {
    if (GetControlItemValue(c.item) == 0) continue;
    float* data = (fPanel->*c.query)();
    // A box that is on but whose curve is null adds nothing; the remaining boxes are still
    // handled.
    if (data == nullptr) continue;
    const KDXString name((Text(*c.name) + c.suffix).c_str());
    auto* snapshot = new KDXSpectralSnapshot(data, fPanel->QuerySnapSize(), fPanel->QueryHertzPerBin(), name,
                                             fTimeStamp);
    KDXString copy(comments);
    snapshot->SetComments(copy);
    window->AddSnapshot(snapshot);
  }
}

// ---- the details and average dialogs

KDXSpecSnapshotDetailsDialog::KDXSpecSnapshotDetailsDialog(KDXSpectralSnapshot* snapshot, int poseNow,
                                                           short resource)
    : fSnapshot(snapshot) {
  // Whichever resource is used must have the time, name and comments as items 4, 5 and 6.
  if (!Build(resource == -1 ? 156 : resource)) return;
  KDXString when, name, comments;
  KDXFormatSnapshotTime(snapshot->QueryTimestamp(), when);
  snapshot->QueryName(name);
  snapshot->QueryComments(comments);
  SetItemText(4, when);
  SetItemText(5, name);
  SetItemText(6, comments);
  if (poseNow) PoseModal();
}

short KDXSpecSnapshotDetailsDialog::PoseModal() {
  KDXSpecDialogBase::PoseModal();
  // Cancel leaves the snapshot untouched; on OK both fields are read before either is stored.
  if (!QueryWasCancelled()) {
    KDXString name, comments;
    QueryItemText(5, name);
    QueryItemText(6, comments);
    fSnapshot->SetComments(comments);
    fSnapshot->SetName(name);
  }
  return fItemHit;
}

KDXSpecSnapshotAverageDialog::KDXSpecSnapshotAverageDialog(KDXSpectralSnapshot* snapshot)
    : KDXSpecSnapshotDetailsDialog(snapshot, 0, 155) {
  // The base got poseNow 0, so the dialog is posed once, here, when the base part is complete.
  PoseModal();
}
