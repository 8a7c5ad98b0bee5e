/*
 * Shows a snapshot's date, name, comment and settings in a modal dialog and copies the edited
 * values back when it is confirmed. The constructors fill the items and, if asked, pose the dialog
 * at once; PoseModal then calls WriteBack only for OK, so a cancel leaves the snapshot unchanged.
 * The average dialog reuses this path but writes back name and comment alone. A separate key
 * filter limits typing to the characters of a number.
 */
#include "analyser/KDXTFSnapshotDialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analyser/ResponseSnapshot.h"
#include "framework/TMenuManager.h"
#include "platform/carbon/DateTimeUtils.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"

namespace {

// Item 10 has two names because the dialogs 145 and 146 use it for different controls.
enum : short {
  kDateItem = 4,
  kNameItem = 5,
  kCommentItem = 6,
  kInvertItem = 10,
  kWeightingItem = 10,
  kSmoothItem = 11,
  kOffsetItem = 13,
  kRingItem = 3,
};

void SetItemText(KDXDialogWindow& dialog, short item, const KDXString& text) {
  dialog.SetText(item, text.GetStorage(), long(text.GetLength()));
}

}  // namespace

std::string KDXSnapshotDateText(UInt32 timeStamp) {
  Str255 date, time;
  DateString(timeStamp, abbrevDate, date, nullptr);
  TimeString(timeStamp, true, time, nullptr);
  // DateString and TimeString fill Pascal strings: byte 0 holds the length and the text starts at
  // byte 1.
  std::string text(reinterpret_cast<const char*>(date + 1), date[0]);
  text += ' ';
  text.append(reinterpret_cast<const char*>(time + 1), time[0]);
  if (text.size() > 255) text.resize(255);
  return text;
}

// Fills the items that both dialogs share and does not pose. The unnamed bool keeps this overload
// apart from the one taking poseNow, which a plain 145 would otherwise select.
KDXTFSnapshotDialog::KDXTFSnapshotDialog(ResponseSnapshot& snapshot, short dialogId, bool) : fSnapshot(snapshot) {
  if (!InitDialogWindow(dialogId)) return;
  SetDefault(1);
  SetCancel(2);
  const std::string date = KDXSnapshotDateText(snapshot.fTimeStamp);
  SetText(kDateItem, date.c_str(), long(date.size()));
  SetItemText(*this, kNameItem, snapshot.fName);
  SetItemText(*this, kCommentItem, snapshot.fComment);
}

KDXTFSnapshotDialog::KDXTFSnapshotDialog(ResponseSnapshot& snapshot, int poseNow)
    : KDXTFSnapshotDialog(snapshot, 145, true) {
  SetControlItemValue(kInvertItem, short(snapshot.fInvert != 0));
  SetControlItemValue(kSmoothItem, short(snapshot.fSmooth != 0));
  char offset[32];
  // The offset is stored as a power ratio and shown in decibels: a ratio of 2 appears as 3.01, and
  // WriteBack turns 3.01 into about 2 again.
  std::snprintf(offset, sizeof offset, "%.4g", double(10.0f * std::log10(snapshot.fFunctionOffset)));
  SetText(kOffsetItem, offset, -1);
  if (poseNow) PoseModal();
}

short KDXTFSnapshotDialog::PoseModal() {
  short item;
  do {
    item = KDXDialogWindow::PoseModal();
  } while (item != fOKItem && item != fCancelItem0 && item != -1);
  if (gMenuManager != nullptr) gMenuManager->EnableAllMenus();
  // Stored one higher than the item returned, so a result of -1 is kept as 0.
  fItemHit = short(item + 1);
  if (item == fOKItem) WriteBack();
  return item;
}

std::string KDXTFSnapshotDialog::ItemText(short item) {
  // One byte more than the text, for a closing zero; the string is then cut at the first zero
  // byte.
  std::string text(size_t(GetTextLength(item)) + 1, '\0');
  GetText(item, text.data(), long(text.size()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

void KDXTFSnapshotDialog::WriteNameAndComment() {
  fSnapshot.fName = ItemText(kNameItem).c_str();
  fSnapshot.fComment = ItemText(kCommentItem).c_str();
}

void KDXTFSnapshotDialog::WriteBack() {
  WriteNameAndComment();
  fSnapshot.fInvert = GetControlItemValue(kInvertItem);
  fSnapshot.fSmooth = GetControlItemValue(kSmoothItem);
  // A leading number of the field's first 19 characters; text that starts
  // with none reads as 0 dB.
  const std::string field = ItemText(kOffsetItem).substr(0, 19);
  const double dB = std::atof(field.c_str());
  const float ratio = float(std::pow(10.0, dB / 10.0));
  // A ratio of 0 or beyond float has no place on the graph's scale.
  if (!std::isfinite(ratio) || ratio == 0.0f) {
    SysBeep(30);
    return;
  }
  fSnapshot.fFunctionOffset = ratio;
}

void KDXTFSnapshotDialog::DrawUserItem(short item) {
  if (item == kRingItem) DefaultOutlineDrawer(kRingItem);
}

KDXTFSnapshotAverageDialog::KDXTFSnapshotAverageDialog(ResponseSnapshot& snapshot, int poseNow)
    : KDXTFSnapshotDialog(snapshot, 146, true) {
  SetControlItemValue(kWeightingItem, 1);
  // Posed here and not in the base constructor, because calls made while the base is being built
  // cannot reach this class's WriteBack.
  if (poseNow) PoseModal();
}

void KDXTFSnapshotAverageDialog::WriteBack() { WriteNameAndComment(); }

bool KDXCalibrationDialog::KeyFilterHook(long& message, short& modifiers) {
  if (modifiers & cmdKey) return true;
  const char ch = char(message & charCodeMask);
  // strchr also finds the closing zero of its string, so a character of 0 has to be excluded
  // first.
  if (ch != 0 && std::strchr("+-.0123456789Ee", ch) != nullptr) return true;
  // Keys that yield none of the listed characters are judged by key code, which lies in the second
  // byte of the message. Whatever is not listed beeps and is refused.
  switch ((message & keyCodeMask) >> 8) {
    case 0x24: case 0x30: case 0x33: case 0x47: case 0x4C: case 0x63: case 0x75:
    case 0x76: case 0x78: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E:
      return true;
    default:
      SysBeep(30);
      return false;
  }
}
