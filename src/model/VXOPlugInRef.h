// VXOPlugInRef, what one slot of a channel strip holds: a plug-in of the
// plug-in library named by manufacturer and plug-in signature, with the
// slot's display name, the stored parameter snapshot applied whenever it
// is instantiated, its sidechain source and its last preset selection.
// It is the base of the other slot references (graph macro, send,
// hardware insert); QueryRefType tells them apart. The slot manager makes
// and removes its nodes; the reference keeps the identity and the state.
// Main thread only.
#pragma once

#include "framework/KDXString.h"
#include "hosting/KDXHierarchicalParamPopupSelection.h"
#include "hosting/VXOPlugInGraph.h"
#include "platform/core/CoreTypes.h"

class KDXNotificationCenter;
class QVArchiver;
class QVStream;
class VXOChannelRef;
class VXOPlugInEnvironment;
class VXOPlugInSnapshot;
class VXOPlugInType;

// The plug-in environment the slot references find types in: the system
// model's, else the one installed for archives.
VXOPlugInEnvironment* VXOQuerySlotPlugInEnvironment();

class VXOPlugInRef {
 public:
  enum : long { kPlugInRef = 0, kGraphMacroRef = 1, kSendRef = 2, kIORef = 3 };

  // Empty: signatures 0, no snapshot, no sidechain, a zero preset selection.
  VXOPlugInRef();
  // The environment's type number typeIndex; none leaves signatures 0 and
  // an empty name.
  VXOPlugInRef(long typeIndex, bool preferMultiMono);
  // A pair that names no type keeps the signatures, the name empty.
  VXOPlugInRef(OSType manufacturer, OSType signature, bool preferMultiMono);
  VXOPlugInRef(const VXOPlugInRef&) = delete;
  VXOPlugInRef& operator=(const VXOPlugInRef&) = delete;

  virtual const char* GetFactoryName() { return "VXOPlugInRef"; }
  virtual long GetArchiveVersionNumber() { return 3; }
  virtual void ArchiveWith(QVArchiver* archiver, long version);
  // Releases the stored snapshot and the sidechain copy.
  virtual ~VXOPlugInRef();
  // Keeps a copy (none for none).
  virtual void SetSidechainSource(const VXOChannelRef* source);
  virtual VXOChannelRef* QuerySidechainSource() { return mSideChainSource; }
  virtual void SetGraph(VXOPlugInGraphBase* graph) { fGraph = graph; }
  virtual long QueryRefType() { return kPlugInRef; }
  // A byte stream of the slot's contents: nothing for a plug-in.
  virtual void ReadFrom(QVStream& /*stream*/) {}
  virtual void WriteTo(QVStream& /*stream*/) {}
  virtual void QueryDescription(KDXString& name) { name = mPluginName; }
  virtual void SetDescription(const KDXString& /*name*/) {}
  // The macro's wiring: nothing for a plug-in.
  virtual void SetNthSource(long /*n*/, const VXOPlugInGraphBase::NodeSourceTuple& /*source*/) {}
  virtual void SetNthDestination(long /*n*/, const VXOPlugInGraphBase::NodeDestinationTuple& /*destination*/) {}
  virtual void QueryChannelOutput(long /*n*/, VXOPlugInGraphBase::NodeSourceTuple& /*source*/) {}
  virtual void OpenUI() {}
  virtual bool QueryUIIsVisible() { return false; }
  virtual KDXNotificationCenter* QueryNotificationCenter() { return nullptr; }
  virtual bool QueryMasterBypass() { return false; }
  virtual void SetMasterBypass(bool /*bypass*/) {}
  virtual void RefreshUIName() {}
  virtual void RememberCurrentPresetSelection(const KDXHierarchicalParamPopupSelection& s) { mPresetSelection = s; }
  virtual KDXHierarchicalParamPopupSelection GetCurrentPresetSelection() { return mPresetSelection; }

  // The environment's type of the two signatures, or none.
  VXOPlugInType* QueryPlugInType();
  OSType QueryManufacturerSig() const { return mManufacturerSig; }
  OSType QueryPluginSig() const { return mPluginSig; }
  bool QueryPreferMultiMono() const { return mPreferMultiMono != 0; }
  bool QueryIsDisabled() const { return fDisabled; }
  void SetIsDisabled(bool disabled) { fDisabled = disabled; }
  void QueryInsertName(KDXString& name) const { name = mInsertName; }
  // Stores it and retitles an open window.
  void SetInsertName(const KDXString& name);
  VXOPlugInGraphBase* QueryGraph() const { return fGraph; }
  // The snapshot applied at each instantiation; the reference owns it. Set
  // destroys the one held before.
  VXOPlugInSnapshot* QueryStoredSnapshot() const { return fSnapshot; }
  void SetStoredSnapshot(VXOPlugInSnapshot* snapshot);

 protected:
  OSType mManufacturerSig = 0;
  OSType mPluginSig = 0;
  KDXString mPluginName{""};
  KDXString mInsertName{""};
  int mPreferMultiMono = 0;
  VXOPlugInSnapshot* fSnapshot = nullptr;
  VXOPlugInGraphBase* fGraph = nullptr;
  bool fDisabled = false;
  VXOChannelRef* mSideChainSource = nullptr;
  KDXHierarchicalParamPopupSelection mPresetSelection;
};

// An empty plug-in reference for the object archiver; the caller owns it.
VXOPlugInRef* VXOPlugInRef_Factory();
