/*
 * Claims the hub's sink slot on request and afterwards hands it back to the displaced sink.
 */
#include "analyser/KDXDataSink.h"

#include "analyser/KDXAudioInputOutputInterface.h"

KDXDataSink::KDXDataSink(KDXAudioInputOutputInterface* io, int attach) : fIO(io) {
  if (attach && fIO != nullptr) fDisplacedSink = fIO->AttachDataSink(this);
}

KDXDataSink::~KDXDataSink() {
  if (fIO != nullptr) fIO->AttachDataSink(fDisplacedSink);
}
