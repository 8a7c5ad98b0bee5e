// What channel references ask of their neighbours: the system model and its
// boxes' backing data (kind 0) and the Record Panel, whose track lanes show
// channel names (busses, kind 1, and strips, kind 2, they ask themselves).
// Each neighbour registers its services at start-up; until then a box is
// never in the model and renaming refreshes nothing. The objects are passed as the pointers the
// references hold and are never dereferenced here. Main thread only.
#pragma once

#include "hosting/VXOPlugInGraph.h"
#include "platform/core/CoreTypes.h"

class KDXString;
class KDXVXOBackingData;
class VXOPlugInProcessingHost;

typedef SInt32 KDXAudioPathType;

// The system model and the units it holds. Every box argument is a unit
// that FindUnit gave.
class VXOChannelRefModel {
 public:
  virtual ~VXOChannelRefModel() = default;
  // The id itself when a unit has it; else the connected id the stored-to-
  // connected mapping gives for it; else the id itself.
  virtual UInt32 FindMapping(UInt32 uniqueID) = 0;
  // The unit of the id after the mapping, or null.
  virtual KDXVXOBackingData* FindUnit(UInt32 uniqueID) = 0;

  virtual UInt32 QueryUniqueID(KDXVXOBackingData* box) = 0;
  virtual void QueryBoxName(KDXVXOBackingData* box, KDXString& name) = 0;
  // The names of path n; the string is left as it was for a path the box
  // does not have.
  virtual void QueryNthInputPathHardwareName(KDXVXOBackingData* box, SInt32 n, KDXString& name) = 0;
  virtual void QueryNthOutputPathHardwareName(KDXVXOBackingData* box, SInt32 n, KDXString& name) = 0;
  virtual void QueryNthInputPathUserName(KDXVXOBackingData* box, SInt32 n, KDXString& name) = 0;
  virtual void QueryNthOutputPathUserName(KDXVXOBackingData* box, SInt32 n, KDXString& name) = 0;
  virtual void SetNthInputPathUserName(KDXVXOBackingData* box, SInt32 n, const KDXString& name) = 0;
  virtual void SetNthOutputPathUserName(KDXVXOBackingData* box, SInt32 n, const KDXString& name) = 0;
  virtual KDXAudioPathType QueryInputPathType(KDXVXOBackingData* box, SInt32 n) = 0;
  virtual KDXAudioPathType QueryOutputPathType(KDXVXOBackingData* box, SInt32 n) = 0;
  // The host whose graph carries the box's channels for the mixer (the
  // expansion card's); null without one.
  virtual VXOPlugInProcessingHost* QueryUbergraphHost(KDXVXOBackingData* box) = 0;
  // The static input of that graph that carries input path n.
  virtual SInt32 QueryNthInputUbergraphSource(KDXVXOBackingData* box, SInt32 n) = 0;
};

// Not owned; null takes them away.
void VXOSetChannelRefModel(VXOChannelRefModel* model);
VXOChannelRefModel* VXOQueryChannelRefModel();

// The Record Panel's: asks its multi-track widget, while there is one, to
// redraw its track lanes on the next run-loop turn. Null: nothing to ask.
typedef void (*VXORecorderRefresh)();
void VXOSetRecorderRefresh(VXORecorderRefresh refresh);
VXORecorderRefresh VXOQueryRecorderRefresh();
