// Seams of the framework objects the shell calls before they are built:
// the standard dialogs and alias records. Each function is the one call the
// shell makes on that object; the work that builds the object replaces its
// section with the real call and deletes it here. Until then each seam
// answers as stated. Main thread only.
#pragma once

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Events.h"

struct FSSpec;

struct KDXFrameworkSeamTable {
  bool (*yesNoDialog)(const char* text, const char* yesButton, const char* noButton);
  void (*fileErrorDialog)(OSErr err);
  bool (*resolveAliasPreference)(UInt32 key, UInt32 subKey, FSSpec* file);
};
// The table the seams below call; tests replace entries to play the
// objects, the real classes make it unused.
extern KDXFrameworkSeamTable gKDXFrameworkSeams;

// ---- standard dialogs and alias records.
// A yes/no question: true for the yes button. Answers its default (yes).
inline bool KDXSeamYesNoDialog(const char* text, const char* yesButton, const char* noButton) {
  return gKDXFrameworkSeams.yesNoDialog(text, yesButton, noButton);
}
// The file error dialog for a file that cannot be read; logs it here.
inline void KDXSeamFileErrorDialog(OSErr err) { gKDXFrameworkSeams.fileErrorDialog(err); }
// Resolves the alias record stored in a preference; false without one
// or when its file is gone (KDXResolveAliasPreference).
inline bool KDXSeamResolveAliasPreference(UInt32 key, UInt32 subKey, FSSpec* file) {
  return gKDXFrameworkSeams.resolveAliasPreference(key, subKey, file);
}
