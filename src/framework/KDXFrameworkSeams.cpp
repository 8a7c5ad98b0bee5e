// The seams of KDXFrameworkSeams.h. Each section goes when the object it
// stands for is built.
#include "framework/KDXFrameworkSeams.h"

#include "framework/KDXDebug.h"

namespace {

// ---- KDXSheet: the sheet work fills these.
WindowRef DefaultSheetWindowRef(KDXSheet*) { return nullptr; }
void DefaultSheetHandleOK(KDXSheet*) {}
void DefaultSheetHandleCancel(KDXSheet*) {}

// ---- KDXNibControl: the nib-control work fills these.
ControlRef DefaultNibControlRef(KDXNibControl*) { return nullptr; }
ControlRef DefaultNibTextControlRef(KDXNibTextControl*) { return nullptr; }
void DefaultNibTextControlValueUpdated(KDXNibTextControl*) {}
ControlRef DefaultNibPopupControlRef(KDXNibPopupControl*) { return nullptr; }
void DefaultNibPopupPreTrack(KDXNibPopupControl*) {}
void DefaultNibPopupPostTrack(KDXNibPopupControl*) {}
ControlRef DefaultNibSliderRef(KDXNibSlider*) { return nullptr; }
ControlRef DefaultNibSplitBarRef(KDXNibSplitBar*) { return nullptr; }

// ---- standard dialogs and alias records: their work fills these.
bool DefaultYesNoDialog(const char*, const char*, const char*) { return true; }
void DefaultFileErrorDialog(OSErr err) { dprintf_level(1, "The file could not be read (error %d)\n", err); }
bool DefaultResolveAliasPreference(UInt32, UInt32, FSSpec*) { return false; }

}  // namespace

KDXFrameworkSeamTable gKDXFrameworkSeams = {
    DefaultSheetWindowRef,
    DefaultSheetHandleOK,
    DefaultSheetHandleCancel,
    DefaultNibControlRef,
    DefaultNibTextControlRef,
    DefaultNibTextControlValueUpdated,
    DefaultNibPopupControlRef,
    DefaultNibPopupPreTrack,
    DefaultNibPopupPostTrack,
    DefaultNibSliderRef,
    DefaultNibSplitBarRef,
    DefaultYesNoDialog,
    DefaultFileErrorDialog,
    DefaultResolveAliasPreference,
};
