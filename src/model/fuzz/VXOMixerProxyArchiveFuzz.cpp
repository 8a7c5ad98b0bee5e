// libFuzzer entry for the mixer proxy's archive record: an archive holding
// one proxy object, read through the program's factory table. Any bytes must
// give a proxy within the mixer's bounds or an archiver exception, never a
// crash, a hang or a leak. There is no host here, so a plug-in reference
// can only read as none.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/QVArchiver.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOMixerProxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (QVSetFactoryLookup(VXOMakeArchivedObject), true);
  (void)installed;
  std::vector<uint8_t> bytes(data, data + size);
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  // A read that throws leaves the proxy it made in the pointer: ours.
  VXOMixerProxy* read = nullptr;
  try {
    QVArchiver reader(false, &in, true, nullptr);
    reader.ArchiveObject("proxy", read, true);
  } catch (const QVArchiver::exception&) {
  } catch (const notEnoughBytes&) {
  }
  std::unique_ptr<VXOMixerProxy> proxy(read);
  if (proxy == nullptr) return 0;
  // Whatever was read, or nothing of it when the read failed.
  const long width = proxy->QueryBusWidth(), active = proxy->QueryNumActiveInputs();
  if (width < 0 || width > VXOMixerProxy::kBusChannels || active < 0 || active > VXOMixerProxy::kMixerInputs)
    __builtin_trap();
  for (long i = active; i < VXOMixerProxy::kMixerInputs; ++i)
    if (proxy->QueryIsInputAssigned(i)) __builtin_trap();
  // Every input can be taken once, and no more.
  long taken = 0;
  while (proxy->AllocateInput() >= 0) ++taken;
  if (taken > VXOMixerProxy::kMixerInputs || proxy->QueryNumActiveInputs() != VXOMixerProxy::kMixerInputs)
    __builtin_trap();
  return 0;
}
