// The base of every analyser data sink: the object the audio hub tells
// about each completed block of its input ring. A sink can attach itself
// to the hub when it is made; it remembers the sink it displaced and puts
// it back when it goes. Sink runs on the thread on which the hub reports
// blocks (the driver's I/O thread); construction and destruction on the
// main thread.
#pragma once

class KDXAudioInputOutputInterface;
class KDXRingBuffer;

class KDXDataSink {
 public:
  // With attach non-zero, attaches itself to io at once.
  KDXDataSink(KDXAudioInputOutputInterface* io, int attach);
  // Attaches the displaced sink again.
  virtual ~KDXDataSink();
  KDXDataSink(const KDXDataSink&) = delete;
  KDXDataSink& operator=(const KDXDataSink&) = delete;

  // A block of rb is complete.
  virtual void Sink(KDXRingBuffer* rb) = 0;

 protected:
  KDXAudioInputOutputInterface* fIO;
  KDXDataSink* fDisplacedSink = nullptr;
};
