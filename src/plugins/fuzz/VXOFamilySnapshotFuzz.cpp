// libFuzzer entry for a plug-in snapshot from outside (an archive, a preset)
// applied to one instance of every type of the arithmetic, delay and matrix
// families, each on a host whose packets are the 7k card's size: any bytes
// must be applied or refused, never crash, leak, read beyond the input or
// loop. The mid/side processor and decoder convert old layouts themselves;
// the delay lines link their two delays.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "hosting/VXOPlugInType.h"
#include "plugins/VXOBuiltInTypeGroups.h"
#include "plugins/VXODelay.h"
#include "plugins/VXOLongDelay.h"
#include "plugins/VXOMSDecode.h"
#include "plugins/VXOMultiDelay.h"
#include "plugins/VXOStaticMatrix.h"
#include "plugins/VXOSummer.h"

namespace {

// Takes every packet and sends nothing.
class QuietHost : public VXOPlugInProcessingHost {
 public:
  explicit QuietHost(VXOPlugInEnvironment* env) : VXOPlugInProcessingHost(env) { mMaxPacketSize = 18; }
  int32_t QueryRuntimeArchitecture() override { return 9; }
  int32_t SendPacket(int32_t, VXOPlugIn*, VXOOpaqueInstanceData*, int32_t, const void*) override { return 0; }
};

struct Families {
  Families() {
    for (VXOTypeGroupFactory factory : {VXOMSDecodeFactory, VXOSummerFactory, VXODelayFactory, VXOLongDelayFactory,
                                        VXOMultiDelayFactory, VXOStaticMatrixFactory}) {
      groups.emplace_back(factory(&environment));
      for (int32_t n = 0; n < groups.back()->QueryNumberOfPlugInTypes(); ++n) {
        VXOPlugIn* p = groups.back()->QueryNthPlugInType(n)->CreateUninstantiatedPlugIn();
        p->SetPlugInHost(&host);
        instances.push_back(p);
      }
    }
  }
  VXOPlugInEnvironment environment;
  QuietHost host{&environment};
  std::vector<std::unique_ptr<VXOPlugInTypeGroup>> groups;
  std::vector<VXOPlugIn*> instances;  // live for the whole run
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Families* families = new Families();
  VXOPlugInSnapshot* snapshot = VXOPlugInSnapshot::CreateFromBytes(data, size);
  if (snapshot == nullptr) return 0;
  for (VXOPlugIn* p : families->instances) {
    // The snapshot names one type; every instance tries it as its own.
    if (snapshot->QueryIsWellFormed()) snapshot->SetTypeSignature(p->QueryPlugInType()->QueryPlugInTypeSignature());
    p->SetParametersFromSnapshot(snapshot);
  }
  VXOPlugInSnapshot::Destroy(snapshot);
  return 0;
}
