/*
 * Asks which connected box should stand in for each missing one, then loads the stored state
 * through those answers. The constructor builds the rows and either shows the sheet or calls
 * HandleOK itself. HandleOK records the mappings first, checks the state against the boxes, and
 * reads it through the console's document or, failing that, straight into the model. The sheet
 * owns the stream from construction to destruction, and gOpenSheets lists the live sheets so that
 * a closing window can delete its own.
 */
#include "console/VXOBoxMappingWindow.h"

#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "boxaccess/VXODriverReference.h"
#include "console/KDXBoxRecordCheck.h"
#include "console/KDXVXOConsoleWindow.h"
#include "framework/KDXDebug.h"
#include "framework/KDXDocument.h"
#include "framework/KDXMenu.h"
#include "framework/KDXNibControl.h"
#include "framework/QVStream.h"
#include "framework/TWindManager.h"
#include "model/VXOSystemDocument.h"
#include "model/VXOSystemModel.h"

namespace {

// Menu items count from 1 but popup values from 0, so item 3 is value 2.
constexpr short kFirstCandidateItem = 3;  // after "not mapped" and the separator
constexpr const char* kUnreadable = "The stored console state could not be read. Nothing was loaded.";

std::vector<VXOBoxMappingWindow*> gOpenSheets;

void Report(const char* text) {
  dprintf_level(0, "VXOBoxMappingWindow: %s\n", text);
  if (auto report = KDXQueryDocumentQuestions().reportError) report(text);
}

}  // namespace

VXOBoxMappingWindow::VXOBoxMappingWindow(TWind* parent, long count, const UInt32* storedIds, QVStream* state)
    : KDXSheet(parent, "Dialogs", "MappingSheet", false, kKDXInFront), fState(state) {
  gOpenSheets.push_back(this);
  for (long r = 0; r < kRows; ++r) {
    fPopups[r] = new KDXNibPopupControl(this, 'POPU', SInt32(r));
    fLabels[r] = new KDXNibTextControl(this, 'LABL', SInt32(r));
  }
  if (fState != nullptr) fState->SetFreeResources(true);
  // A negative count or missing IDs is treated as an empty list, and the array below still gets
  // one element.
  if (count < 0 || storedIds == nullptr) count = 0;
  fStoredIds = new UInt32[size_t(count > 0 ? count : 1)];
  if (count > 0) std::memcpy(fStoredIds, storedIds, size_t(count) * sizeof(UInt32));

  long rows = 0, onlyCandidates = 0;
  for (long i = 0; i < count && rows < kRows; ++i) {
    const UInt32 id = storedIds[i];
    // Known directly or through a mapping made before: no question.
    if (gVXOSystemModel == nullptr || gVXOSystemModel->FindUnit(id) != nullptr) continue;
    const long r = rows++;
    // Packs the unknown boxes to the front so that index and row agree: if only the second stored
    // box is unknown, its ID moves to slot 0. The loop reads the caller's array, so overwriting
    // the copy does no harm.
    fStoredIds[r] = id;
    char name[256] = "";
    VXOGetBoxNameForTypeAndSerial(id, "", name);
    // Leaves room in the 256 bytes for the colon and the terminator.
    if (std::strlen(name) < 254) std::strcat(name, ":");
    fLabels[r]->Enable();
    fLabels[r]->SetText(name);
    fPopups[r]->Enable();
    long n = 0;
    std::unique_ptr<UInt32[]> targets(gVXOSystemModel->BuildTargetListForMapping(id, count, storedIds, n));
    KDXMenu* menu = fPopups[r]->QueryMenu();
    if (menu != nullptr) {
      if (n > 0 && targets != nullptr) {
        for (long j = 0; j < n; ++j) {
          char target[256] = "";
          VXOGetBoxNameForTypeAndSerial(targets[j], "", target);
          const short item = short(j + kFirstCandidateItem);
          menu->AddItem(item, KDXString(target), false);
          // The reference constant carries the box ID to HandleOK, which has no other list of the
          // candidates.
          menu->SetItemRefCon(item, targets[j]);
        }
      } else {
        menu->DeleteItem(2);  // nothing to map to: only "not mapped"
      }
      fPopups[r]->RefreshControlLimits();
    }
    fPopups[r]->SetValue(0);
    // Only row 0 matters, as the shortcut below needs a sheet of exactly one row.
    if (r == 0) onlyCandidates = n;
  }
  fRowCount = rows;
  // The rows left over stay out of sight.
  for (long r = rows; r < kRows; ++r) {
    fLabels[r]->Hide();
    fPopups[r]->Hide();
  }
  dprintf_level(3, "VXOBoxMappingWindow: %ld of %ld stored boxes to map\n", rows, count);

  if (fRowCount == 1 && onlyCandidates == 1) {
    // The only choice there is: made without asking.
    fPopups[0]->SetValue(kFirstCandidateItem - 1);
    HandleOK();
    return;
  }
  ShowSheet(parent);
}

VXOBoxMappingWindow::~VXOBoxMappingWindow() {
  // Leaves the list first, so it does not keep a pointer to a sheet being destroyed.
  gOpenSheets.erase(std::remove(gOpenSheets.begin(), gOpenSheets.end(), this), gOpenSheets.end());
  for (long r = 0; r < kRows; ++r) {
    delete fPopups[r];
    delete fLabels[r];
  }
  delete fState;
  delete[] fStoredIds;
}

void VXOBoxMappingWindow::HandleOK() {
  // A second OK must not record and load again.
  if (IsDismissed()) return;
  if (gVXOSystemModel != nullptr) {
    for (long r = 0; r < fRowCount; ++r) {
      const long value = fPopups[r]->GetValue();
      KDXMenu* menu = fPopups[r]->QueryMenu();
      // Value 0 is "not mapped" and value 1 the separator; both remove any mapping for the stored
      // box. Value 2 is item 3, the first candidate.
      if (value > 0 && menu != nullptr && value + 1 >= kFirstCandidateItem)
        gVXOSystemModel->AddMappingForBox(fStoredIds[r], menu->GetItemRefCon(short(value + 1)));
      else
        gVXOSystemModel->RemoveMappingForBox(fStoredIds[r]);
    }
  }
  dprintf_level(3, "VXOBoxMappingWindow: mappings recorded for %ld stored boxes; loading the state\n", fRowCount);
  // The boxes the state now lands on must take its values.
  if (auto* memory = dynamic_cast<QVMemoryStream*>(fState)) {
    std::string why;
    const long length = memory->GetPhysicalStreamLength();
    if (length > 0 && !KDXStateFitsTheBoxes(memory->GetBuffer(false), size_t(length), why)) {
      const std::string text = "The stored console state was not loaded: " + why + ".";
      Report(text.c_str());
      DismissSheet();
      return;
    }
  }
  if (auto* console = dynamic_cast<KDXVXOConsoleWindow*>(QueryParent())) {
    if (auto* document = dynamic_cast<VXOSystemDocument*>(console->QueryDocument())) {
      // The document reports a state it cannot read itself.
      if (fState != nullptr && document->ReadFromStream(fState)) document->ValidateFileReference();
    } else {
      // Having no stream counts as read, so the console is still marked clean.
      bool read = fState == nullptr;
      if (fState != nullptr && gVXOSystemModel != nullptr) {
        try {
          // Rewinds first so that the model reads from the beginning; an exception becomes a
          // report and the sheet is still dismissed.
          fState->SetPosition(0);
          read = gVXOSystemModel->ReadModelFromStream(*fState, true);
        } catch (...) {
          read = false;
        }
        if (!read) Report(kUnreadable);
      }
      console->RefreshCurrentUI();
      if (read) console->DocumentIsClean();
    }
  }
  DismissSheet();
}

void VXOBoxMappingWindow::HandleCancel() {
  dprintf_level(3, "VXOBoxMappingWindow: cancelled; nothing mapped or loaded\n");
  DismissSheet();
}

namespace {
void MakeSheet(VXODocumentWindow*, long count, const UInt32* ids, QVStream* stream) {
  // The document's windows are adapters; the sheet hangs from the console window itself.
  KDXVXOConsoleWindow* console = QueryVXOConsoleWindow();
  if (console == nullptr) {
    // The stream was handed over, and with no sheet to own it, it has to be freed here.
    delete stream;
    return;
  }
  new VXOBoxMappingWindow(console, count, ids, stream);
}
}  // namespace

void VXOInstallBoxMappingSheet(bool install) { VXOSetBoxMappingWindowProc(install ? MakeSheet : nullptr); }

void VXOCloseBoxMappingSheetsOf(TWind* parent) {
  // Works on a copy, because each delete removes the sheet from gOpenSheets and would upset a loop
  // over it.
  const std::vector<VXOBoxMappingWindow*> open = gOpenSheets;
  for (VXOBoxMappingWindow* sheet : open) {
    if (sheet->QueryParent() != parent) continue;
    if (!sheet->IsDismissed()) dprintf_level(3, "VXOBoxMappingWindow: closed with its window; nothing mapped or loaded\n");
    delete sheet;
  }
}
