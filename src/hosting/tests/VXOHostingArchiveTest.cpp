// The plug-in instance element of a graph's plug-ins, in both forms: a
// plug-in comes back as a new instance of its type with its parameters and
// preset selection, and later references to it resolve; a type the
// environment lacks is read through and left out.
#include "hosting/VXOHostingArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestPlugIns.h"
#include "hosting/KDXHierarchicalParamPopupSelection.h"

namespace {

std::string Write(bool binary, std::vector<VXOPlugIn*>& plugs, VXOPlugIn* referenced) {
  QVMemoryStream out(0);
  {
    QVArchiver a(binary, &out, false, nullptr);
    a.ArchiveVector("plugs", plugs);
    a.ArchiveReference("again", referenced, static_cast<VXOPlugIn*>(nullptr));
  }
  return std::string(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
}

TEST(VXOHostingArchive, PlugInElementsComeBackAsNewInstancesOfTheirTypes) {
  VXOPlugInEnvironment env;
  test::Group group(&env, 2);
  env.RegisterPlugInTypeGroup(&group);
  VXOSetArchivePlugInEnvironment(&env);
  VXOPlugIn* original = group.QueryNthPlugInType(1)->CreateUninstantiatedPlugIn();
  ASSERT_NE(original, nullptr);
  original->UpdateParameter(1, 0.25);
  KDXHierarchicalParamPopupSelection selection{2, 5, 1, 0};
  original->RememberCurrentPresetSelection(selection);
  std::vector<VXOPlugIn*> plugs = {original, nullptr};

  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    std::string bytes = Write(binary, plugs, original);
    QVMemoryStream in(bytes.data(), long(bytes.size()));
    QVArchiver a(false, &in, true, nullptr);
    std::vector<VXOPlugIn*> back;
    VXOPlugIn* again = nullptr;
    a.ArchiveVector("plugs", back);
    a.ArchiveReference("again", again, static_cast<VXOPlugIn*>(nullptr));
    ASSERT_EQ(back.size(), 2u);
    ASSERT_NE(back[0], nullptr);
    EXPECT_NE(back[0], original);
    EXPECT_EQ(back[1], nullptr);
    EXPECT_EQ(again, back[0]);
    EXPECT_EQ(back[0]->QueryPlugInType(), original->QueryPlugInType());
    EXPECT_EQ(back[0]->QueryNthParameterValue(1), 0.25);
    const KDXHierarchicalParamPopupSelection s = back[0]->GetCurrentPresetSelection();
    EXPECT_EQ(s.fCurrentCategory, 2);
    EXPECT_EQ(s.fCurrentSetting, 5);
    EXPECT_EQ(s.fActiveEntry, 1);
    delete back[0];

    // Read where the environment lacks the type: left out, the rest still reads.
    VXOPlugInEnvironment bare;
    VXOSetArchivePlugInEnvironment(&bare);
    QVMemoryStream in2(bytes.data(), long(bytes.size()));
    QVArchiver b(false, &in2, true, nullptr);
    std::vector<VXOPlugIn*> none;
    VXOPlugIn* ref = original;
    b.ArchiveVector("plugs", none);
    b.ArchiveReference("again", ref, static_cast<VXOPlugIn*>(nullptr));
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0], nullptr);
    EXPECT_EQ(ref, nullptr);
    VXOSetArchivePlugInEnvironment(&env);
  }
  VXOSetArchivePlugInEnvironment(nullptr);
  delete original;
}

}  // namespace
