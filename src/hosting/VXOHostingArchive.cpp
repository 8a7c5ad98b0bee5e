/*
 * Writes and reads the elements of the hosting objects' vectors, with one Archive function per
 * element type serving both directions. Each value passes by reference, so a function loads locals
 * from the element, archives them and stores them back; after a write this leaves the element as
 * it was. Keys are visited in the same order in both directions, and a change to one branch of the
 * plug-in element needs the same change in the others. Reading a plug-in also depends on two
 * globals, the installed environment and the current target host, which must be set beforehand.
 */
#include "hosting/VXOHostingArchive.h"

#include "framework/KDXDebug.h"
#include "hosting/KDXHierarchicalParamPopupSelection.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXORemoteImplementationPackage.h"

VXOPlugInProcessingHost* gCurrentTargetProcessingHost = nullptr;

namespace {

VXOPlugInEnvironment* gArchiveEnvironment = nullptr;

// The installed environment wins over the target host's. With neither, the result is null and
// every plug-in read then takes the path for a missing type.
VXOPlugInEnvironment* Environment() {
  if (gArchiveEnvironment != nullptr) return gArchiveEnvironment;
  return gCurrentTargetProcessingHost ? gCurrentTargetProcessingHost->QueryPluginEnvironment() : nullptr;
}

// The four members of a preset selection, as long and int fields.
void ArchiveSelection(QVArchiver& a, KDXHierarchicalParamPopupSelection& s) {
  long category = s.fCurrentCategory, setting = s.fCurrentSetting;
  int active = s.fActiveEntry, none = s.fNoEntry;
  a.Archive("ccat", category);
  a.Archive("cset", setting);
  a.Archive("cae", active);
  a.Archive("ne", none);
  s.fCurrentCategory = int32_t(category);
  s.fCurrentSetting = int32_t(setting);
  s.fActiveEntry = active;
  s.fNoEntry = none;
}

}  // namespace

void VXOSetArchivePlugInEnvironment(VXOPlugInEnvironment* environment) { gArchiveEnvironment = environment; }
VXOPlugInEnvironment* VXOQueryArchivePlugInEnvironment() { return gArchiveEnvironment; }

// The writing branch returns early; what follows it is reading, which splits again into a type
// that was found and one that was not.
void QVVectorElement<VXOPlugIn*>::Archive(QVArchiver& a, VXOPlugIn*& plugin) {
  long msig = 0, psig = 0;
  if (!a.QueryIsUnarchiving()) {
    VXOPlugInType* type = plugin ? plugin->QueryPlugInType() : nullptr;
    // A plug-in without a type is written just as a null one is, because the reader could not look
    // it up again.
    if (type == nullptr) {
      a.Archive("msig", msig);
      return;
    }
    // The cast through SInt32 keeps the signature within 32 signed bits: 0xFFFFFFFF is archived as
    // -1, and the reader's UInt32 cast turns -1 back into 0xFFFFFFFF.
    msig = long(SInt32(type->QueryManufacturerSignature()));
    psig = long(SInt32(type->QueryPlugInTypeSignature()));
    a.Archive("msig", msig);
    a.Archive("psig", psig);
    a.ArchiveExternalReference("pi", plugin);
    VXOPlugInSnapshot* snapshot = plugin->QueryParameterSnapshot();
    a.Archive("snapshot", snapshot);
    // The snapshot was obtained just for this write and is released here.
    VXOPlugInSnapshot::Destroy(snapshot);
    // Written through the plug-in's own host but read through gCurrentTargetProcessingHost, so the
    // two must agree for the data to be met again.
    if (VXOPlugInProcessingHost* host = plugin->QueryPlugInHost())
      host->ArchiveInstanceData(&a, plugin->QueryInstanceData());
    KDXHierarchicalParamPopupSelection selection = plugin->GetCurrentPresetSelection();
    ArchiveSelection(a, selection);
    return;
  }
  // Cleared first, so that the early returns below leave the element null.
  plugin = nullptr;
  a.Archive("msig", msig);
  if (msig == 0) return;
  a.Archive("psig", psig);
  VXOPlugInEnvironment* environment = Environment();
  VXOPlugInType* type =
      environment ? environment->FindPlugInType(OSType(UInt32(msig)), OSType(UInt32(psig))) : nullptr;
  VXOPlugIn* made = type ? type->CreateUninstantiatedPlugIn() : nullptr;
  if (made == nullptr) {
    // Read through to the element's end; later references to it read as none.
    dprintf("Archive: no plug-in type '%.4s' '%.4s'; the plug-in is left out\n",
            reinterpret_cast<const char*>(&msig), reinterpret_cast<const char*>(&psig));
    a.ArchiveAbsentReference("pi");
    // Read only to move past it, then destroyed, since there is no instance to apply it to.
    VXOPlugInSnapshot* snapshot = nullptr;
    a.Archive("snapshot", snapshot);
    VXOPlugInSnapshot::Destroy(snapshot);
    if (gCurrentTargetProcessingHost != nullptr) {
      VXOOpaqueInstanceData* data = nullptr;
      gCurrentTargetProcessingHost->UnarchiveInstanceData(&a, data);
      // No plug-in takes this data over, so it is deleted here.
      delete data;
    }
    KDXHierarchicalParamPopupSelection selection;
    ArchiveSelection(a, selection);
    return;
  }
  plugin = made;
  VXOPlugIn* bound = nullptr;
  a.ArchiveReference("pi", bound, made);
  VXOPlugInSnapshot* snapshot = nullptr;
  a.Archive("snapshot", snapshot);
  if (snapshot != nullptr) {
    // The parameter values are restored before the instance data and the preset selection.
    made->SetParametersFromSnapshot(snapshot);
    VXOPlugInSnapshot::Destroy(snapshot);
  }
  if (gCurrentTargetProcessingHost != nullptr) {
    VXOOpaqueInstanceData* data = nullptr;
    gCurrentTargetProcessingHost->UnarchiveInstanceData(&a, data);
    if (data != nullptr) made->SetInstanceData(data);
  }
  KDXHierarchicalParamPopupSelection selection;
  ArchiveSelection(a, selection);
  // This only records the selection; no preset is loaded, so the values from the snapshot stand.
  made->RememberCurrentPresetSelection(selection);
}

void QVVectorElement<VXO065ImplementationTuple>::Archive(QVArchiver& a, VXO065ImplementationTuple& t) {
  long refCount = t.refCount, slot = t.slot;
  a.Archive("refCount", refCount);
  a.Archive("slot", slot);
  a.ArchiveReference("package", t.package, static_cast<VXORemoteImplementationPackage*>(nullptr));
  // The two arrays run in parallel: index 5 pairs t.p16 with "p16". A new word needs an entry at
  // the same place in both, and the loop's bound of 13 raised.
  int32_t* words[] = {&t.cba, &t.dba, &t.dpa, &t.dea, &t.dela, &t.p16, &t.p256, &t.pa, &t.ii, &t.di, &t.iisnt, &t.disnt, &t.ca};
  const char* keys[] = {"cba", "dba", "dpa", "dea", "dela", "p16", "p256", "pa", "ii", "di", "iisnt", "disnt", "ca"};
  for (size_t i = 0; i < 13; i++) {
    long v = *words[i];
    a.Archive(keys[i], v);
    *words[i] = int32_t(v);
  }
  t.refCount = int32_t(refCount);
  t.slot = int32_t(slot);
}

void QVVectorElement<VXOPlugInNode*>::Archive(QVArchiver& a, VXOPlugInNode*& node) { a.ArchiveObject("node", node, true); }

void QVVectorElement<VXOPlugInGraphBase::NodeSourceTuple>::Archive(QVArchiver& a,
                                                                    VXOPlugInGraphBase::NodeSourceTuple& t) {
  long chan = t.chan;
  a.ArchiveObject("node", t.node, true);
  a.Archive("chan", chan);
  t.chan = int32_t(chan);
}

void QVVectorElement<VXOPlugInGraphBase::NodeDestinationTuple>::Archive(
    QVArchiver& a, VXOPlugInGraphBase::NodeDestinationTuple& t) {
  long chan = t.chan;
  a.ArchiveObject("node", t.node, true);
  a.Archive("chan", chan);
  t.chan = int32_t(chan);
}

void QVVectorElement<VXOPlugInGraphBase::NodeConnectionTuple>::Archive(
    QVArchiver& a, VXOPlugInGraphBase::NodeConnectionTuple& t) {
  long out = t.out, in = t.in;
  a.ArchiveObject("src", t.src, true);
  a.Archive("out", out);
  a.ArchiveObject("dst", t.dst, true);
  a.Archive("in", in);
  t.out = int32_t(out);
  t.in = int32_t(in);
}

void QVVectorElement<VXOGraphSourceNameRef*>::Archive(QVArchiver& a, VXOGraphSourceNameRef*& ref) {
  a.ArchiveObject("ref", ref, true);
}

void QVVectorElement<std::unique_ptr<VXOGraphSourceNameRef>>::Archive(QVArchiver& a,
                                                                       std::unique_ptr<VXOGraphSourceNameRef>& ref) {
  // While writing, ownership stays with ref. While reading, ref takes over the object that was
  // read and deletes the one it held.
  VXOGraphSourceNameRef* raw = ref.get();
  a.ArchiveObject("ref", raw, true);
  if (a.QueryIsUnarchiving()) ref.reset(raw);
}

void QVVectorElement<UInt8>::Archive(QVArchiver& a, UInt8& value) {
  // The byte survives a signed char: 200 becomes -56 in the archive call and is 200 again after
  // the cast back.
  char c = char(value);
  a.Archive("f", c);
  value = UInt8(c);
}

void QVVectorElement<int32_t>::Archive(QVArchiver& a, int32_t& value) {
  long v = value;
  a.Archive("v", v);
  value = int32_t(v);
}
