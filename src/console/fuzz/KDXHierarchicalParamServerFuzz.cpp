// libFuzzer entry for the "plib" preset file reader: any bytes must give a
// block and a name that lie inside them, or a refusal; never a crash or a
// read past the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/KDXHierarchicalParamServer.h"
#include "platform/core/ByteOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input, so that a read past it is a read past an allocation.
  std::vector<UInt8> bytes(data, data + size);
  UInt32 magic = 0;
  KDXParamBlock block;
  KDXString name;
  if (KDXHierarchicalParamServer::ReadBlockFromPLib(bytes.data(), bytes.size(), magic, block, name) == 0) return 0;
  // What was read holds its header and the size it claims, within the file.
  if (block.size() < 12 || block.size() != vxo::LoadBE32(block.data()) || block.size() > size) std::abort();
  return 0;
}
