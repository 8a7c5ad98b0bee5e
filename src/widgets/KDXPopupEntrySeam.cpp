/*
 * Carries out a whole typed entry inside the constructor, so a caller reads the buffer and the
 * queries as soon as the object exists. One answerer and its data pointer, held for the whole
 * file, serve each entry until replaced.
 */
#include "widgets/KDXPopupEntrySeam.h"

#include <cstring>

namespace {

KDXPopupEntryAnswerer sAnswerer = nullptr;
void* sAnswererData = nullptr;

constexpr size_t kMaxEntryCharacters = 254;

}  // namespace

void KDXSetPopupEntryAnswerer(KDXPopupEntryAnswerer answerer, void* data) {
  sAnswerer = answerer;
  sAnswererData = data;
}

KDXPopupEntry::KDXPopupEntry(const KDXRect& area, char* text, int (*keyFilter)(unsigned char, void*),
                             int (*validator)(char*, void*), void* reference, TWind* parent)
    : fParent(parent) {
  KDXPoint topLeft(area.left, area.top), bottomRight(area.right, area.bottom);
  KDXLocalToGlobal(topLeft);
  KDXLocalToGlobal(bottomRight);
  const KDXRect global(topLeft.v, topLeft.h, bottomRight.h, bottomRight.v);

  KDXPopupEntryAnswer answer;
  if (sAnswerer == nullptr || text == nullptr || !sAnswerer(global, text, answer, sAnswererData)) {
    fCancelled = true;
    return;
  }
  fDidTab = answer.tab;
  fShiftTab = answer.tab && answer.shiftTab;
  fCancelled = answer.cancelled;
  fClickedOut = answer.clickOut;
  fClickPoint = answer.clickPoint;
  // An entry ended by Tab or a click outside goes on to commit its text; a cancelled one stops
  // here.
  if (fCancelled) return;

  // Each typed character meets the key filter as a key press would;
  // backspace (8) always passes and removes the last character.
  std::string field;
  // With no filter, 1, 2, backspace, 3 gives "13".
  for (unsigned char c : answer.typed) {
    if (c == 8) {
      if (!field.empty()) field.pop_back();
    } else if (keyFilter == nullptr || keyFilter(c, reference) != 0) {
      field.push_back(char(c));
    }
  }
  if (field.size() > kMaxEntryCharacters) field.resize(kMaxEntryCharacters);
  // The validator gets a copy, so a rejection leaves the caller's text as it was. What it changes
  // in place is copied back, within the length typed.
  char result[kMaxEntryCharacters + 1];
  std::memcpy(result, field.c_str(), field.size() + 1);
  if (validator != nullptr && validator(result, reference) == 0) return;
  std::memcpy(text, result, field.size() + 1);
}
