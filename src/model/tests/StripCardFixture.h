// Strips on the 7k card of an emulated box, as the mixer window drives
// them: the system model on VXO_SIM_BOXES=TRV-8:1:card=1 with the DSP
// mixer family registered, channel references reaching the model's units
// (unless the program's own are installed), strips on box inputs made by
// the model's mixer, and busses whose one proxy places a mixer instance on
// the card. What reaches the card is read from the card's DSP model (the
// instance's state packets); what the mixer holds from the instance's
// parameters. Virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SystemModelFixture.h"
#include "hosting/VXOParameterHandler.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/tests/BoxHostFixture.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRefServices.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOMixerProxy.h"
#include "plugins/VXODelay.h"
#include "plugins/VXOMixer.h"

namespace striptest {

using Words = std::vector<uint32_t>;
using Indices = std::vector<int32_t>;

inline uint32_t Bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The model's units as channel references ask for them.
class UnitRefs : public VXOChannelRefModel {
 public:
  UInt32 FindMapping(UInt32 id) override { return gVXOSystemModel->FindMapping(id); }
  KDXVXOBackingData* FindUnit(UInt32 id) override { return gVXOSystemModel->FindUnit(id); }
  UInt32 QueryUniqueID(KDXVXOBackingData* b) override { return b->QueryUniqueID(); }
  void QueryBoxName(KDXVXOBackingData* b, KDXString& name) override {
    char text[256] = {};
    b->QueryBoxName(text);
    name = text;
  }
  void QueryNthInputPathHardwareName(KDXVXOBackingData* b, SInt32 n, KDXString& s) override {
    b->QueryNthInputPathHardwareName(n, s);
  }
  void QueryNthOutputPathHardwareName(KDXVXOBackingData* b, SInt32 n, KDXString& s) override {
    b->QueryNthOutputPathHardwareName(n, s);
  }
  void QueryNthInputPathUserName(KDXVXOBackingData* b, SInt32 n, KDXString& s) override {
    b->QueryNthInputPathUserName(n, s);
  }
  void QueryNthOutputPathUserName(KDXVXOBackingData* b, SInt32 n, KDXString& s) override {
    b->QueryNthOutputPathUserName(n, s);
  }
  void SetNthInputPathUserName(KDXVXOBackingData* b, SInt32 n, const KDXString& s) override {
    b->SetNthInputPathUserName(n, s);
  }
  void SetNthOutputPathUserName(KDXVXOBackingData* b, SInt32 n, const KDXString& s) override {
    b->SetNthOutputPathUserName(n, s);
  }
  KDXAudioPathType QueryInputPathType(KDXVXOBackingData* b, SInt32 n) override { return b->QueryInputPathType(n); }
  KDXAudioPathType QueryOutputPathType(KDXVXOBackingData* b, SInt32 n) override { return b->QueryOutputPathType(n); }
  VXOPlugInProcessingHost* QueryUbergraphHost(KDXVXOBackingData* b) override { return b->QueryUbergraphHost(); }
  SInt32 QueryNthInputUbergraphSource(KDXVXOBackingData* b, SInt32 n) override {
    return b->QueryNthInputUbergraphSource(n);
  }
};

// Every parameter change the environment reports for one plug-in, one
// entry a call, for as long as it lives.
class Heard : public VXOParameterHandler {
 public:
  Heard(VXOPlugInEnvironment* env, VXOPlugIn* plugin) : VXOParameterHandler(plugin), fEnv(env) {
    fEnv->AddParameterHandler(this);
  }
  ~Heard() override { fEnv->RemoveParameterHandler(this); }
  void UpdateParameter(int32_t index, double) override { calls.push_back({index}); }
  void UpdateParameters(int32_t count, const int32_t* indexes, const double*) override {
    calls.emplace_back(indexes, indexes + count);
  }
  std::vector<Indices> calls;

 private:
  VXOPlugInEnvironment* fEnv;
};

class StripCardTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    SystemModelTest::SetUp();
    env = model->QueryPlugInEnvironment();
    mixers.reset(VXOMixerFactory(env));
    env->RegisterPlugInTypeGroup(mixers.get());
    // One plug-in family the card runs, for strips' plug-in inserts.
    delays.reset(VXODelayFactory(env));
    env->RegisterPlugInTypeGroup(delays.get());
    if (VXOQueryChannelRefModel() == nullptr) {
      VXOSetChannelRefModel(&refs);
      ownRefs = true;
    }
    Arrive("TRV-8:1:card=1");
    unit = model->GetUnit(0);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(unit->QueryUbergraphHost(), nullptr);
    ASSERT_TRUE(unit->QueryUbergraphHost()->QueryIsOnline());
    box = machine.boxes[0].get();
    mixer = model->QueryMixerModel();
  }
  void TearDown() override {
    // The mixer's proxies leave the card host before the units go.
    model->ClearMixerConfig();
    if (ownRefs) VXOSetChannelRefModel(nullptr);
    SystemModelTest::TearDown();
    mixers.reset();
    delays.reset();
  }
  // The insert code of the plug-in type sig, -1 when the environment lacks it.
  long TypeCode(OSType sig) {
    for (int32_t i = 0; i < env->QueryNumberOfPlugInTypes(); i++)
      if (env->QueryNthPlugInType(i)->QueryPlugInTypeSignature() == sig) return i;
    return -1;
  }

  // A strip on box inputs first .. first + width - 1, on the bus, signed in
  // as the mixer window's sync with the model signs it in.
  VXOAbstractChannelStrip* NewStrip(SInt32 first, SInt32 width, VXOMixerBus* bus) {
    VXOAbstractChannelStrip* s = mixer->NewHardwareStrip(VXOChannelRef(unit, 1, first, width), bus);
    // A hardware strip starts from the box's mix 0 (full gain, muted); the
    // tests' strips start closed and open, as a fresh strip, before any
    // proxy hears of them.
    KDXUndoManager* undo = model->QueryUndoManager();
    undo->DisableAddingCommands();
    s->SetFaderGain(0.0);
    s->SetMute(0.0);
    undo->EnableAddingCommands();
    mixer->UpdateModelMapping();
    return s;
  }
  // The instance's state packets.
  std::vector<Words> Sent(VXOMixerProxy* proxy) {
    std::vector<Words> out;
    if (proxy == nullptr || proxy->QueryMixerPlugin() == nullptr) return out;
    for (const vxo::sim::DSPParameterPacket& p : test::PacketsOf(box->CardDSP(), proxy->QueryMixerPlugin()))
      if (p.Block() == 0) out.push_back(p.words);
    return out;
  }
  // The crosspoints of one mixer input into the first count bus channels.
  static std::vector<double> Gains(VXOMixerProxy* proxy, long input, long count) {
    std::vector<double> out;
    for (long k = 0; k < count; k++)
      out.push_back(proxy->QueryMixerPlugin()->QueryNthParameterValue(int32_t(49 * k + input)));
    return out;
  }
  static std::vector<double> Gains(VXOAbstractChannelStrip* s, long channel = 0) {
    VXOMixerProxy* proxy = s->QueryTargetMixerProxy();
    return Gains(proxy, s->QueryMixerInput(channel), s->QueryTargetBus()->QueryWidth());
  }

  VXOPlugInEnvironment* env = nullptr;
  std::unique_ptr<VXOPlugInTypeGroup> mixers;
  std::unique_ptr<VXOPlugInTypeGroup> delays;
  UnitRefs refs;
  bool ownRefs = false;
  KDXVXOBackingData* unit = nullptr;
  vxo::sim::Box* box = nullptr;
  VXOAbstractMixer* mixer = nullptr;
};

}  // namespace striptest
