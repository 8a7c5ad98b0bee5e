// VXOGraphMacroRef, a slot holding a graph macro: a small plug-in graph of
// its own (owned) that runs inside the strip's graph, with its window, its
// description ("Graph" when made) and, for a macro taken from the macro
// library, the library's mark and the macro's 16-byte identity. The slot
// manager wires it only through SetNthSource, SetNthDestination and
// QueryChannelOutput. Main thread only.
#pragma once

#include "model/VXOPlugInRef.h"

class VXOPlugInGraphMacro;
class VXOSlotWindow;

class VXOGraphMacroRef : public VXOPlugInRef {
 public:
  static constexpr long kMaxMacroChannels = 8;
  static constexpr int32_t kMacroDynamicSlots = 1024;

  // No macro graph (the archive factory's).
  VXOGraphMacroRef();
  // A macro of inputs x outputs in the hosting graph (none: a model only).
  VXOGraphMacroRef(long inputs, long outputs, VXOPlugInGraphBase* hostingGraph);
  // The window first, then the macro graph.
  ~VXOGraphMacroRef() override;

  const char* GetFactoryName() override { return "VXOGraphMacroRef"; }
  long GetArchiveVersionNumber() override { return 4; }
  // With DSP layout data the macro graph is the object "mModel"; otherwise
  // "numInputs" and "numOutputs" (read bounded to 1 to 8, else
  // malformedArchive) and the graph's own stream form, which a reader
  // that finds it malformed also rejects with malformedArchive.
  void ArchiveWith(QVArchiver* archiver, long version) override;
  // Moves the macro into the graph when it differs.
  void SetGraph(VXOPlugInGraphBase* graph) override;
  long QueryRefType() override { return kGraphMacroRef; }
  void ReadFrom(QVStream& stream) override;
  void WriteTo(QVStream& stream) override;
  void QueryDescription(KDXString& name) override { name = mDescription; }
  void SetDescription(const KDXString& name) override { mDescription = name; }
  void SetNthSource(long n, const VXOPlugInGraphBase::NodeSourceTuple& source) override;
  void SetNthDestination(long n, const VXOPlugInGraphBase::NodeDestinationTuple& destination) override;
  void QueryChannelOutput(long n, VXOPlugInGraphBase::NodeSourceTuple& source) override;
  // A library macro with a password opens its library form without asking;
  // any other macro with one asks "Enter Password" first, and a cancelled
  // or wrong answer opens nothing.
  void OpenUI() override;
  bool QueryUIIsVisible() override;
  KDXNotificationCenter* QueryNotificationCenter() override;
  bool QueryMasterBypass() override;
  void SetMasterBypass(bool bypass) override;
  void RefreshUIName() override;

  VXOPlugInGraphMacro* QueryMacroGraph() const { return fMacro; }
  bool ReinstantiationFromStreamSucceeded();
  long ReinstantiationFromStreamError();
  void SetIsPluginMacro(bool on) { mIsPluginMacro = on ? 1 : 0; }
  bool QueryIsPluginMacro() const { return mIsPluginMacro != 0; }
  void SetMacroUUID(const unsigned char (&uuid)[16]);
  void GetMacroUUID(unsigned char (&uuid)[16]) const;
  VXOSlotWindow* QueryWindow() const { return fWindow; }

 private:
  VXOPlugInGraphMacro* fMacro = nullptr;
  VXOSlotWindow* fWindow = nullptr;
  KDXString mDescription{"Graph"};
  long mIsPluginMacro = 0;
  unsigned char mMacroUUID[16] = {};
};

VXOGraphMacroRef* VXOGraphMacroRef_Factory();
