// The analyser's display tick: transformations group the data clients;
// once a tick the processor asks each which channels its clients want,
// fetches each kind of data once (time-domain blocks from the tracking
// pump, spectra from the Fourier tracker), hands it to the transformations
// and lets their clients compute and draw. A movie being recorded counts a
// frame a tick and is finished after its last. Main thread only: the pump
// and the tracker copy from the rings the drivers fill on their threads.
#pragma once

#include <vector>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXPanel.h"
#include "analyser/KDXSoundPlayer.h"
#include "analyser/KDXTrackingSink.h"
#include "framework/KDXGeometry.h"

class KDXRackBoxWindow;
class KDXVComplexFourierSink;

constexpr long kMaxFlushFlags = 1024;

// The kinds of data a transformation takes from the processor.
enum : long { kKDXTimeDomainKind = 1, kKDXSpectralKind = 4, kKDXTransformationKinds = 10 };

class KDXTransformation {
 public:
  // channels: those it holds (masks may name up to 32); bufferLength:
  // floats per channel buffer.
  KDXTransformation(long channels, long bufferLength);
  virtual ~KDXTransformation();
  KDXTransformation(const KDXTransformation&) = delete;
  KDXTransformation& operator=(const KDXTransformation&) = delete;

  virtual long QueryTransformationKind() { return 0; }
  virtual void ProcessData(float** /*data*/, long /*count*/, long /*channels*/, float /*time*/) {}

  // The client joins (once) or leaves; its channels join the mask.
  bool AddClient(KDXBasicDataClient* client);
  void RemoveClient(KDXBasicDataClient* client);
  void RefreshChannelMask();
  // False when the mask is the one held.
  bool UpdateInternals(unsigned long mask);
  void ConfigureClientBufferMap(short index);
  unsigned long HasClientsToRun(int visibleOnly);
  void RunClients(KDXBasicDataClient* requester, const KDXPoint& point, KDXRegion* clip, KDXRegion* update,
                  int visibleOnly);
  void RefreshClients();

  float** fStorage = nullptr;  // fNumber buffers, one per held channel in fMask
  float* fZeroBuffer = nullptr;
  long fBufferLength;
  long fNumber = 0;
  long fChannelCount;
  unsigned long fMask = 0;
  short fNumberOfClients = 0;
  std::vector<KDXBasicDataClient*> fClients;

 private:
  void ReleaseStorage();
};

class KDXTransformationProcessor : public KDXActiveProcessorServices {
 public:
  // On the hub's input ring: channels analysed, the depth from 'anal'/'dept'.
  KDXTransformationProcessor(KDXAudioInputOutputInterface* io, long channels);
  ~KDXTransformationProcessor() override;
  KDXTransformationProcessor(const KDXTransformationProcessor&) = delete;
  KDXTransformationProcessor& operator=(const KDXTransformationProcessor&) = delete;

  // Not owned.
  void AddTransformation(KDXTransformation* t);
  void RemoveTransformation(KDXTransformation* t);

  // One tick: nothing when the tracker has no new data and no requester is given.
  void ProcessTransforms(KDXRackBoxWindow* window, KDXBasicDataClient* requester, const KDXPoint& point,
                         KDXRegion* clip, KDXRegion* update);
  // 3 becomes 2 and 0 becomes 1; stored under 'anal'/'dept'. A tracker
  // that cannot be made is logged and leaves QueryLastError memFullErr.
  void SetFourierAnalysisDepth(long depth) override;
  long QueryAnalysisDepth() override { return fAnalysisDepth; }
  KDXVComplexFourierSink* QueryFourierServer() override { return fFourierTracker; }
  void RefreshClients() override;
  void SetTrackerSampleRate(float rate) override;
  OSErr QueryLastError() const { return fLastError; }

  // Starts recording a movie of frames ticks (the data's tracks and file
  // set up by the caller).
  void StartMovie(const KDXMovieData& movie);
  const KDXMovieData& QueryMovie() const { return fMovie; }
  // The last finishing's result.
  KDXMovieStatus QueryMovieStatus() const { return fMovieStatus; }
  void SetVisibleOnly(long v) { fVisibleOnly = v; }
  KDXTrackingPump<float>& QueryTrackingPump() { return fTrackingPump; }

 private:
  std::vector<KDXTransformation*> fTransformations;
  KDXAudioInputOutputInterface* fAudioInterface;
  KDXVComplexFourierSink* fFourierTracker = nullptr;
  unsigned long fTrackerMask;
  KDXTrackingPump<float> fTrackingPump;
  long fChannels;
  long fAnalysisDepth = 1;
  long fTimeDomainCount = 0;
  long fSpectralCount = 0;
  float* fTimeDomainBuffers[32] = {};
  float* fSpectralBuffers[32] = {};
  long fVisibleOnly = 0;
  KDXMovieData fMovie;
  KDXMovieStatus fMovieStatus = {noErr, nullptr};
  OSErr fLastError = noErr;
};

// Stands ready as an inert processor for real-time panels.
class KDXTransformationProcessorStandin {
 public:
  virtual ~KDXTransformationProcessorStandin() = default;
  virtual void RegisterRealTimeClient(KDXPanel*) {}
  virtual void UnregisterRealTimeClient(KDXPanel*) {}
  virtual void RunRealTimeClients(KDXRackBoxWindow*, KDXPanel*, const KDXPoint&, KDXRegion*) {}
};
extern KDXTransformationProcessorStandin gKDXTransformationProcessorStandin;

// Double-precision Fourier tracker when set.
extern int gUse64BitAnalyzer;
