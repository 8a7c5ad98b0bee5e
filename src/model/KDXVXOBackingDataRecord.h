// The per-box state record: tag 'cnsl', version 10, closed by 'lsnc'. It
// stores one box's state (KDXVXOBackingDataState), the graph of each of its
// processing hosts and its monitor controller's section. Records of
// versions 1 to 10 are read; blocks of other sizes or of incompatible box
// families are skipped by their stored lengths.
//
// Reading checks the whole record on a copy of the state, with the graph
// and monitor sections consumed into scratch objects, before it touches
// anything: a record that does not read whole is reported and not applied.
// Main thread only.
#pragma once

#include "framework/QVStream.h"
#include "model/KDXVXOBackingDataState.h"

// What the record needs of the backing data's neighbours: its processing
// hosts' graphs, its monitor controller and its box's front panel.
class KDXVXOBackingDataRecordPeer {
 public:
  virtual ~KDXVXOBackingDataRecordPeer() = default;

  virtual long QueryNumberOfProcessingHosts() = 0;
  virtual const char* QueryNthHostDescription(long n) = 0;
  // Host n's graph in its stream form; false when it cannot be written.
  virtual bool WriteNthGraph(long n, QVStream& stream) = 0;
  // Reads host n's graph: the monitor controller's CleanPlugins, then the
  // graph's ClearGraph, AccumulateChanges, ReadFrom, ClearGraph again
  // when clearAfter, and FlushChanges. False when the graph did not read.
  virtual bool ReadNthGraph(long n, QVStream& stream, bool clearAfter) = 0;
  // Consumes one graph section into a scratch graph on no host.
  virtual bool SkipGraph(QVStream& stream) = 0;

  // The monitor controller's section. Without a controller nothing is
  // written; reading with apply false consumes the section into a scratch
  // controller. Both may raise notEnoughBytes.
  virtual bool HasMonitorController() = 0;
  virtual void WriteMonitorSection(QVStream& stream) = 0;
  virtual void ReadMonitorSection(QVStream& stream, bool apply) = 0;

  // The front-panel settings from the connected box (valid when read), and
  // the defaults (also sent to the box).
  virtual void ReadFrontPanelPrefsFromHW(KDXFrontPanelSettings& settings) = 0;
  virtual void InitFPPrefs(KDXFrontPanelSettings& settings) = 0;
};

// The record's operations on one box's state.
class KDXVXOBackingDataRecord {
 public:
  static constexpr SInt32 kVersion = 10;

  KDXVXOBackingDataRecord(KDXVXOBackingDataState& state, KDXVXOBackingDataRecordPeer& peer)
      : fState(state), fPeer(peer) {}

  // Writes one version-10 record. False when a graph could not be written
  // or the stream reported a failed write (the record is then unusable).
  bool WriteDataToStream(QVStream& stream);
  // Reads one record into the state. False, with the state, the graphs and
  // the monitor controller untouched, when the tag is not 'cnsl' (the
  // stream then stands behind it) or the record does not read whole
  // (reported at level 0); true when it was read and applied.
  bool ReadDataFromStream(QVStream& stream);

  void WriteNthMixToStream(QVStream& stream, long m);
  void ReadNthMixFromStream(QVStream& stream, long m);

  // The routing matrix section: length (configuration + 12), header,
  // then the configuration.
  long ComputeMatrixConfigLength() const;
  void WriteMatrixToStream(QVStream& stream);
  void ReadMatrixFromStream(QVStream& stream, bool incompatible);
  void WriteMatrixConfigToStream(QVStream& stream);
  void ReadMatrixConfigFromStream(QVStream& stream, bool incompatible);

  // Whether records of the two box types share their control blocks.
  static bool BoxTypesCompatible(SInt32 recordType, SInt32 unitType);

 private:
  // One pass over a record; with apply false, graphs and the monitor
  // section go to scratch objects and the box is not asked. Raises
  // notEnoughBytes where the record is malformed or cut.
  enum class Outcome { kRead, kNotARecord, kMalformed };
  Outcome ReadPass(QVStream& stream, bool apply);

  KDXVXOBackingDataState& fState;
  KDXVXOBackingDataRecordPeer& fPeer;
};
