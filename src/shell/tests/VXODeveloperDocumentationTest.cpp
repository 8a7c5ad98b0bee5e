#include "shell/VXODeveloperDocumentation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosting/VXOPlugInEnvironment.h"
#include "plugins/VXOBuiltInTypeGroups.h"

namespace {

namespace fs = std::filesystem;

// The console's types, made once as start-up makes them and kept to the end.
VXOPlugInEnvironment* BuiltInEnvironment() {
  static VXOPlugInEnvironment* environment = [] {
    auto* env = new VXOPlugInEnvironment;
    int count = 0;
    const VXOTypeGroupFactoryEntry* factories = VXOBuiltInTypeGroupFactories(&count);
    static std::vector<VXOPlugInTypeGroup*> groups;
    for (int i = 0; i < count; ++i) groups.push_back(factories[i].factory(env));
    for (VXOPlugInTypeGroup* group : groups)
      if (group != nullptr) env->RegisterPlugInTypeGroup(group);
    return env;
  }();
  return environment;
}

class DeveloperDocumentation : public ::testing::Test {
 protected:
  void SetUp() override {
    Save("XDG_CONFIG_HOME");
    Save("XDG_RUNTIME_DIR");
    root_ = fs::temp_directory_path() / ("devdoc-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "config/VXOConsole");
    fs::create_directories(root_ / "run");
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  }
  void TearDown() override {
    VXOSetDocumentationWriters(nullptr, nullptr);
    for (auto& [name, value] : saved_)
      if (value.second) setenv(name.c_str(), value.first.c_str(), 1); else unsetenv(name.c_str());
    fs::remove_all(root_);
  }
  void Save(const char* name) {
    const char* v = std::getenv(name);
    saved_.push_back({name, {v ? v : "", v != nullptr}});
  }
  void SetDoxSource() {
    std::ofstream(root_ / "config/VXOConsole/UserDefaults.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
           "<dict><key>DoxSource</key><string>/src/dox/</string></dict></plist>\n";
  }
  fs::path root_;
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
  VXOPlugInEnvironment* environment_ = BuiltInEnvironment();
};

std::vector<std::string> gPages;
std::string gIndexFolder;

TEST_F(DeveloperDocumentation, WithoutDoxSourceNothingIsWritten) {
  EXPECT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationNotAsked);
  EXPECT_FALSE(fs::exists(root_ / "run/dsp_doc"));
}

TEST_F(DeveloperDocumentation, TheUsersOwnFolderGetsTheListAndThePages) {
  SetDoxSource();
  gPages.clear();
  gIndexFolder.clear();
  VXOSetDocumentationWriters([](VXOPlugInType*, const char* folder) { gPages.push_back(folder); },
                             [](const char* folder) { gIndexFolder = folder; });
  const fs::path folder = root_ / "run/dsp_doc";
  EXPECT_EQ(VXODeveloperDocumentationFolder(), folder.string());
  ASSERT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationWritten);

  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((folder / "DOX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::ifstream in(folder / "seealsolist");
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_EQ(line.rfind("@SeeAlso(", 0), 0u) << line;
    EXPECT_EQ(line[13], ',') << line;  // four characters each
    EXPECT_NE(line.find(") /* "), std::string::npos) << line;
  }
  EXPECT_GT(lines, 0);
  EXPECT_EQ(lines, environment_->QueryNumberOfPlugInTypes());
  ASSERT_EQ(gPages.size(), size_t(lines));
  EXPECT_EQ(gPages[0], folder.string());
  EXPECT_EQ(gIndexFolder, folder.string());

  // Again over a folder made too open: it is narrowed, the list rewritten.
  chmod(folder.c_str(), 0755);
  ASSERT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationWritten);
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Without a runtime folder the user's folder under /tmp is named.
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(VXODeveloperDocumentationFolder(), "/tmp/dsp_doc-" + std::to_string(geteuid()));
}

TEST_F(DeveloperDocumentation, UnsafePathsAreRefusedAndNothingIsWritten) {
  SetDoxSource();
  const fs::path folder = root_ / "run/dsp_doc";
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);

  fs::create_directory_symlink(elsewhere, folder);  // a link to a folder
  EXPECT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationRefused);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove(folder);

  std::ofstream(folder) << "a file";  // not a folder
  EXPECT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationRefused);
  fs::remove(folder);

  fs::create_directory(folder);  // the list's name is a link
  fs::create_symlink(elsewhere / "target", folder / "seealsolist");
  EXPECT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationRefused);
  EXPECT_FALSE(fs::exists(elsewhere / "target"));
  fs::remove(folder / "seealsolist");
  fs::remove(folder / "DOX");

  fs::create_directory_symlink(elsewhere, folder / "DOX");  // the subfolder is a link
  EXPECT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationRefused);
  EXPECT_FALSE(fs::exists(folder / "seealsolist"));
}

}  // namespace
