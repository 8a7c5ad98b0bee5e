/*
 * Looks up object files by name, builds packages from them for an architecture, and compares what
 * a package reports with what the loader reads from the same file. A package takes its memory and
 * cycle figures from the loader it holds, and its prepare calls then turn load addresses into
 * upload packages whose header words are checked one by one. The prepared data stays with the
 * package object, so the tests prepare first and fetch pointer and size afterwards. A file that
 * cannot be loaded leads to zeros and null pointers instead of a failure.
 */
#include "hosting/VXORemoteImplementationPackage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "hosting/VXOPlugInResources.h"
#include "hosting/VXOSHARCLoader.h"
#include "tools/vxoobjgen/VXODSPObjectMarker.h"

namespace {

const std::filesystem::path kResources = VXO_DSP_RESOURCES_DIR;
using PackagePtr = std::unique_ptr<VXORemoteImplementationPackage>;

std::string StripPath() {
  // A failed lookup leaves the buffer as it was, so it has to start out empty for the callers'
  // check on the path to notice.
  char path[1024] = "";
  VXOQueryPlugInImplementationPath("VXOStripMono065.vxoobj", path, sizeof path);
  return path;
}

TEST(VXOPlugInResources, FindsObjectFilesOfTheBundleOnly) {
  std::string path = StripPath();
  ASSERT_FALSE(path.empty());
  // Compares the files themselves, so a different spelling of the same path still passes.
  EXPECT_TRUE(std::filesystem::equivalent(path, kResources / "VXOStripMono065.vxoobj"));

  for (const char* name : {"NoSuchFile.vxoobj", "", "../Resources/VXOStripMono065.vxoobj"}) {
    char buffer[64] = "kept";
    VXOQueryPlugInImplementationPath(name, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "kept") << name;
  }
  char tiny[8] = "kept";  // too small for the path: left as it was
  VXOQueryPlugInImplementationPath("VXOStripMono065.vxoobj", tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "kept");
}

TEST(VXORemoteImplementationPackage, FactoryByArchitecture) {
  std::string path = StripPath();
  // The path is good in both calls, so the null result comes from the architecture number alone.
  EXPECT_EQ(VXORemoteImplementationPackageFactory(2, path.c_str()), nullptr);
  EXPECT_EQ(VXORemoteImplementationPackageFactory(0, path.c_str()), nullptr);
  for (int32_t isa : {kVXO21065Architecture, kVXO2136xArchitecture}) {
    // The factory hands over a raw pointer, and the unique_ptr deletes the package through its
    // base type.
    PackagePtr p(VXORemoteImplementationPackageFactory(isa, path.c_str()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->QueryMyRuntime(), isa);
    // The C table reaches the same operations.
    EXPECT_EQ(VXORemoteImplementationPackage::gServerTable.QueryMyRuntime(p.get()), isa);
  }
}

TEST(VXORemoteImplementationPackage, NeedsComeFromTheObjectFile) {
  std::string path = StripPath();
  VXO065RemoteImplementationPackage p(path.c_str());
  VXOSHARCLoader* loader = p.QueryInternalRepresentation();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(p.GetNumberOfDSPCycles(), int32_t(loader->QuerySymbolData("instance_cyclecount")));
  EXPECT_GT(p.GetNumberOfDSPCycles(), 0);
  EXPECT_EQ(p.GetRequiredNarrowMemory(), loader->QuerySectionSizeInWords("seg_dmda"));
  // The expected wide-memory figure is floored at 0, while the narrow and code figures must equal
  // the loader's numbers as they are.
  EXPECT_EQ(p.GetRequiredWideMemory(), std::max(0, int(loader->QuerySectionSizeInWords("seg_pmda"))));
  EXPECT_EQ(p.GetRequiredCodeMemory(), loader->QuerySectionSizeInWords("seg_pmco"));
  EXPECT_GT(p.GetRequiredCodeMemory(), 0);
  EXPECT_EQ(p.GetInstanceRequiredNarrowMemory(), loader->QuerySectionSizeInWords("inst_dm"));
  // An instance needs room for at least the marker words, which PrepareInstance fills in and the
  // last test reads back.
  EXPECT_GE(p.GetInstanceRequiredNarrowMemory(), int32_t(vxoobjgen::kInstanceMarkerWords));
  // Seven figures joined by OR give 0 only if each of them is 0. The instance's external memory is
  // not among them.
  EXPECT_EQ(p.GetRequiredXMemory() | p.GetRequiredYMemory() | p.GetRequiredExternalMemory() |
                p.GetRequiredExternalLLMemory() | p.GetInstanceRequiredXMemory() | p.GetInstanceRequiredYMemory() |
                p.GetInstanceRequiredExternalLLMemory(),
            0);
}

TEST(VXORemoteImplementationPackage, MissingFileHasNoNeedsAndPreparesNothing) {
  VXO065RemoteImplementationPackage p("/nonexistent/VXONothing.vxoobj");
  EXPECT_EQ(p.QueryInternalRepresentation(), nullptr);
  // Without a loaded file the runtime reads 0, a number for which the factory gives no package.
  EXPECT_EQ(p.QueryMyRuntime(), 0);
  EXPECT_EQ(p.GetNumberOfDSPCycles() | p.GetRequiredNarrowMemory() | p.GetRequiredCodeMemory() |
                p.GetInstanceRequiredNarrowMemory() | p.GetInstanceRequiredExternalMemory(),
            0);
  // Failure shows twice: the prepare calls return 0 words, and the data pointers stay null.
  EXPECT_EQ(p.PrepareImplementation(0x8000, 0x9000, 0xA000, 0, 0, false), 0);
  EXPECT_EQ(p.PrepareInstance(0x9100, 0xA100, 0x200000, 0, 0x9F00, false), 0);
  EXPECT_EQ(p.QueryImplementationData(), nullptr);
  EXPECT_EQ(p.QueryInstanceDataPackage(), nullptr);
}

TEST(VXORemoteImplementationPackage, PreparingKeepsTheLastPackage) {
  std::string path = StripPath();
  VXO065RemoteImplementationPackage p(path.c_str());
  int32_t n1 = p.PrepareImplementation(0x8000, 0x9000, 0xA000, 0, 0, false);
  ASSERT_GT(n1, int32_t(kVXOPackageHeaderWords));
  const VXOUploadPackage* first = p.QueryImplementationData();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[kVXOPackageWordCodeBase], 0x8000u);
  int32_t n2 = p.PrepareImplementation(0x8800, 0x9400, 0xA000, 0, 0, false);
  // Only load addresses changed between the two calls, so the length must not.
  EXPECT_EQ(n2, n1);
  // The pointer is fetched again after the second prepare; the first one is not read from here on.
  const VXOUploadPackage* second = p.QueryImplementationData();
  EXPECT_EQ(p.QueryImplementationDataSize(), n2);
  EXPECT_EQ(second[kVXOPackageWordCodeBase], 0x8800u);
  EXPECT_EQ(second[kVXOPackageWordDMBase], 0x9400u);
  EXPECT_EQ(second[kVXOPackageWordChecksum], VXOUploadPackageChecksum(second, size_t(n2)));

  int32_t ni = p.PrepareInstance(0x9100, 0xA100, 0x200000, 0, 0x9F00, false);
  const VXOInstanceUploadPackage* inst = p.QueryInstanceDataPackage();
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(int32_t(inst[kVXOPackageWordLength]), ni);
  EXPECT_EQ(p.QueryInstanceDataPackageSize(), ni);
  EXPECT_EQ(inst[kVXOPackageWordDMBase], 0x9100u);
  // The instance's data follows directly behind the header, so a marker word's index is the header
  // length plus its place in the marker.
  EXPECT_EQ(inst[size_t(kVXOPackageHeaderWords) + vxoobjgen::kInstanceWordMagic], vxoobjgen::kInstanceMarkerMagic);
  EXPECT_EQ(inst[size_t(kVXOPackageHeaderWords) + vxoobjgen::kInstanceWordMeterBlock], 0x9F00u);
}

}  // namespace
