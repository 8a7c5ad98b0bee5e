/*
 * Wraps an owned macro graph so that a strip's slot can treat it like any other plug-in reference,
 * passing wiring, bypass and stream calls on to it. The macro may be absent, as after the default
 * constructor, so each forwarding call tests for it and then does nothing or gives a neutral
 * answer. The window is made on the first OpenUI and kept for later ones. Archiving either stores
 * the macro as an object or rebuilds it from channel counts and a stream, and both ways of reading
 * replace the macro and set the hosting graph anew.
 */
#include "model/VXOGraphMacroRef.h"

#include <cstring>

#include "framework/KDXStandardDialogs.h"
#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOPlugInGraphMacro.h"
#include "model/VXOSlotWindows.h"

VXOGraphMacroRef::VXOGraphMacroRef() = default;

VXOGraphMacroRef::VXOGraphMacroRef(long inputs, long outputs, VXOPlugInGraphBase* hostingGraph)
    : fMacro(new VXOPlugInGraphMacro(int32_t(inputs), int32_t(outputs), kMacroDynamicSlots, hostingGraph)) {
  // Matches the graph the macro was built in, so a later SetGraph with the same graph returns at
  // once.
  fGraph = hostingGraph;
}

VXOGraphMacroRef::~VXOGraphMacroRef() {
  // The window was created on the macro graph, so it has to go while that graph still exists.
  delete fWindow;
  delete fMacro;
}

void VXOGraphMacroRef::SetGraph(VXOPlugInGraphBase* graph) {
  if (graph == fGraph) return;
  // Recorded even without a macro, so the reference still knows its graph.
  fGraph = graph;
  if (fMacro != nullptr) fMacro->SetHostingGraph(graph);
}

void VXOGraphMacroRef::ReadFrom(QVStream& stream) {
  if (fMacro == nullptr) return;
  // Brackets the read so that the macro's changes are gathered and released together once the
  // stream has been consumed.
  fMacro->AccumulateChanges();
  fMacro->ReadFrom(stream);
  fMacro->FlushChanges();
}

void VXOGraphMacroRef::WriteTo(QVStream& stream) {
  if (fMacro != nullptr) fMacro->WriteTo(stream);
}

bool VXOGraphMacroRef::ReinstantiationFromStreamSucceeded() {
  return fMacro != nullptr && fMacro->ReinstantiationFromStreamSucceeded();
}

long VXOGraphMacroRef::ReinstantiationFromStreamError() {
  return fMacro != nullptr ? fMacro->ReinstantiationFromStreamError() : 0;
}

void VXOGraphMacroRef::SetMacroUUID(const unsigned char (&uuid)[16]) { std::memcpy(mMacroUUID, uuid, 16); }
void VXOGraphMacroRef::GetMacroUUID(unsigned char (&uuid)[16]) const { std::memcpy(uuid, mMacroUUID, 16); }

void VXOGraphMacroRef::SetNthSource(long n, const VXOPlugInGraphBase::NodeSourceTuple& source) {
  if (fMacro != nullptr) fMacro->SetMacroSource(int32_t(n), source);
}

void VXOGraphMacroRef::SetNthDestination(long n, const VXOPlugInGraphBase::NodeDestinationTuple& destination) {
  if (fMacro != nullptr) fMacro->SetMacroDestination(int32_t(n), destination);
}

void VXOGraphMacroRef::QueryChannelOutput(long n, VXOPlugInGraphBase::NodeSourceTuple& source) {
  // Without a macro the caller's tuple keeps its previous contents, so initialise it before the
  // call.
  if (fMacro != nullptr) fMacro->QueryMacroOutputSource(int32_t(n), source);
}

void VXOGraphMacroRef::OpenUI() {
  if (fMacro == nullptr) return;
  if (fWindow == nullptr) {
    VXOSlotWindowServices* windows = VXOQuerySlotWindowServices();
    if (windows == nullptr) return;
    // Both conditions are needed: a library macro without a password gets the ordinary macro
    // window.
    if (mIsPluginMacro != 0 && fMacro->HasPassword()) {
      fWindow = windows->NewLibraryMacroWindow(fMacro, mDescription);
    } else {
      if (fMacro->HasPassword()) {
        KDXStringRequestDialog request(KDXString("Enter Password"), "", true);
        if (request.WasCancelled()) return;
        KDXString answer("");
        request.QueryResponse(answer);
        // The answer's storage may be null, and is then checked as an empty text. A wrong answer
        // returns before any window is made, so the next OpenUI asks again.
        if (!fMacro->VerifyPassword(answer.GetStorage() ? answer.GetStorage() : "")) return;
      }
      fWindow = windows->NewMacroWindow(fMacro);
    }
  }
  if (fWindow == nullptr) return;
  // Repeated on each opening, also for a window that already exists, so it shows the current
  // insert name.
  fWindow->SetWindowTitle(mInsertName);
  fWindow->SetMacroRef(this);
  fWindow->Show();
}

bool VXOGraphMacroRef::QueryUIIsVisible() { return fWindow != nullptr && fWindow->IsVisible(); }

KDXNotificationCenter* VXOGraphMacroRef::QueryNotificationCenter() {
  return fWindow != nullptr ? fWindow->QueryNotificationCenter() : nullptr;
}

bool VXOGraphMacroRef::QueryMasterBypass() { return fMacro != nullptr && fMacro->QueryIsBypassed(); }

void VXOGraphMacroRef::SetMasterBypass(bool bypass) {
  if (fMacro != nullptr) fMacro->SetIsBypassed(bypass);
  // Follows the change to the macro so that an open window redraws from the new state.
  if (fWindow != nullptr) fWindow->RefreshBypass();
}

void VXOGraphMacroRef::RefreshUIName() {
  if (fWindow != nullptr) fWindow->SetWindowTitle(mInsertName);
}

void VXOGraphMacroRef::ArchiveWith(QVArchiver* archiver, long version) {
  const bool reading = archiver->QueryIsUnarchiving();
  archiver->ArchiveObject("mInsertName", mInsertName);
  // Fields were added by version, and the order here is the order in the archive. Reading version
  // 2 takes the name and description and leaves the library mark and identity as they were.
  if (version >= 2) archiver->ArchiveObject("mDescription", mDescription);
  if (version >= 3) archiver->Archive("mIsPluginMacro", mIsPluginMacro);
  if (version >= 4) archiver->Archive("mMacroUUID", mMacroUUID);

  if (QueryArchiveIncluesDSPLayoutData(archiver)) {
    if (reading) {
      delete fMacro;
      // Cleared after the delete so that the archiver does not start from a dangling pointer.
      fMacro = nullptr;
    }
    archiver->ArchiveObject("mModel", fMacro, true);
    // The macro comes back in the graph it was hosted by.
    if (reading) fGraph = fMacro != nullptr ? fMacro->QueryHostingGraph() : nullptr;
    return;
  }
  QVStream* stream = archiver->QueryStream();
  if (!reading) {
    // The counts go ahead of the graph's bytes because the reader must build a macro of that width
    // before it can read them.
    long inputs = fMacro != nullptr ? fMacro->QueryNumStaticInputs() : 0;
    long outputs = fMacro != nullptr ? fMacro->QueryNumStaticOutputs() : 0;
    archiver->Archive("numInputs", inputs);
    archiver->Archive("numOutputs", outputs);
    if (fMacro != nullptr)
      fMacro->WriteTo(*stream);
    else
      VXOPlugInGraphMacro(0, 0, 0, nullptr).WriteTo(*stream);
    return;
  }
  long inputs = 0, outputs = 0;
  archiver->Archive("numInputs", inputs);
  archiver->Archive("numOutputs", outputs);
  // A macro runs at most as wide as a strip; the counts size its tables.
  if (inputs < 1 || inputs > kMaxMacroChannels || outputs < 1 || outputs > kMaxMacroChannels)
    throw QVArchiver::malformedArchive();
  // Reached only with both counts from 1 to 8; a count of 0 or 9 throws above and leaves the old
  // macro in place.
  delete fMacro;
  fMacro = new VXOPlugInGraphMacro(int32_t(inputs), int32_t(outputs), kMacroDynamicSlots, nullptr);
  // The new macro has no host yet. With fGraph null as well, a later SetGraph with a real graph
  // sees a difference and moves the macro into it.
  fGraph = nullptr;
  // The text form ends the last field's line before the graph's own bytes.
  if (!archiver->QueryIsBinaryArchive()) stream->Seek(1);
  fMacro->ClearGraph();
  // On failure the new macro already belongs to this reference, so the destructor frees it after
  // the throw.
  if (!fMacro->ReadFrom(*stream)) throw QVArchiver::malformedArchive();
}

VXOGraphMacroRef* VXOGraphMacroRef_Factory() { return new VXOGraphMacroRef(); }
