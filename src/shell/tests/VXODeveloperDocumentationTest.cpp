/*
 * Checks that the developer documentation goes to a private folder, and what is written there. A
 * fixture points the config and runtime environment variables at a temporary tree, and the tests
 * write a preferences file naming a DoxSource, install writer callbacks and call
 * VXOWriteDeveloperDocumentation. They then read the result code, folder modes, seealsolist and
 * XML pages back from disk. The plug-in environment is shared by the tests, while the folders,
 * variables and writers are put back after each one.
 */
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
#include "hosting/VXOPlugInType.h"
#include "plugins/VXOBuiltInTypeGroups.h"
#include "plugins/VXODocumentation.h"

namespace {

namespace fs = std::filesystem;

// The console's types, made once as start-up makes them and kept to the end.
VXOPlugInEnvironment* BuiltInEnvironment() {
  // The static local runs its initialiser once, on the first call, and the environment is never
  // deleted. Pointers to its types therefore stay good from test to test.
  static VXOPlugInEnvironment* environment = [] {
    auto* env = new VXOPlugInEnvironment;
    int count = 0;
    const VXOTypeGroupFactoryEntry* factories = VXOBuiltInTypeGroupFactories(&count);
    static std::vector<VXOPlugInTypeGroup*> groups;
    for (int i = 0; i < count; ++i) groups.push_back(factories[i].factory(env));
    // The factories have all run before the first group is registered, and a factory that gave
    // null is skipped here.
    for (VXOPlugInTypeGroup* group : groups)
      if (group != nullptr) env->RegisterPlugInTypeGroup(group);
    return env;
  }();
  return environment;
}

// Gives each test its own folder tree and environment variables. SetUp must save the old values
// before it overwrites them, because TearDown restores from saved_.
class DeveloperDocumentation : public ::testing::Test {
 protected:
  void SetUp() override {
    Save("XDG_CONFIG_HOME");
    Save("XDG_RUNTIME_DIR");
    // Process id and test name together keep test programs running at the same time out of each
    // other's folders. A tree left by a crashed run with the same id is removed first.
    root_ = fs::temp_directory_path() / ("devdoc-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "config/VXOConsole");
    fs::create_directories(root_ / "run");
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  }
  void TearDown() override {
    // The writers are process-wide, so they are cleared here and do not reach the next test.
    VXOSetDocumentationWriters(nullptr, nullptr);
    // The flag tells a variable that was unset from one that was set but empty: the first is unset
    // again, the second becomes an empty string.
    for (auto& [name, value] : saved_)
      if (value.second) setenv(name.c_str(), value.first.c_str(), 1); else unsetenv(name.c_str());
    fs::remove_all(root_);
  }
  void Save(const char* name) {
    const char* v = std::getenv(name);
    saved_.push_back({name, {v ? v : "", v != nullptr}});
  }
  // The path goes into the XML unescaped, so it must hold no & or <. The temporary stream closes
  // at the end of the statement, so the file is complete before the caller goes on.
  void SetDoxSource(const std::string& source = "/src/dox/") {
    std::ofstream(root_ / "config/VXOConsole/UserDefaults.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
           "<dict><key>DoxSource</key><string>"
        << source << "</string></dict></plist>\n";
  }
  fs::path root_;
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
  VXOPlugInEnvironment* environment_ = BuiltInEnvironment();
};

// The writer callbacks are plain function pointers, so their lambdas cannot capture. They leave
// what they were given in these two globals, which a test must clear before use.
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
  // The mask drops the file type bits and leaves the permissions: the owner has full access, group
  // and others none.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((folder / "DOX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::ifstream in(folder / "seealsolist");
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_EQ(line.rfind("@SeeAlso(", 0), 0u) << line;
    // "@SeeAlso(" fills positions 0 to 8 and the four-character code 9 to 12, which puts the comma
    // at 13.
    EXPECT_EQ(line[13], ',') << line;  // four characters each
    EXPECT_NE(line.find(") /* "), std::string::npos) << line;
  }
  EXPECT_GT(lines, 0);
  EXPECT_EQ(lines, environment_->QueryNumberOfPlugInTypes());
  // The page writer is called once for each listed type. This has to be checked before the second
  // run below, which appends to gPages again.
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
  // The effective user id ends the name, so two users do not share one folder. TearDown puts the
  // variable back.
  EXPECT_EQ(VXODeveloperDocumentationFolder(), "/tmp/dsp_doc-" + std::to_string(geteuid()));
}

// Puts a different obstacle in the way four times, expecting a refusal and no output. Each
// obstacle is removed before the next is set up.
TEST_F(DeveloperDocumentation, UnsafePathsAreRefusedAndNothingIsWritten) {
  SetDoxSource();
  const fs::path folder = root_ / "run/dsp_doc";
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);

  fs::create_directory_symlink(elsewhere, folder);  // a link to a folder
  EXPECT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationRefused);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // Removing a symbolic link deletes the link and not its target, so elsewhere is still there for
  // the later cases.
  fs::remove(folder);

  std::ofstream(folder) << "a file";  // not a folder
  EXPECT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationRefused);
  fs::remove(folder);

  fs::create_directory(folder);  // the list's name is a link
  // The target does not exist. Opening the link for writing would create it, which is how a write
  // through the link would show.
  fs::create_symlink(elsewhere / "target", folder / "seealsolist");
  EXPECT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationRefused);
  EXPECT_FALSE(fs::exists(elsewhere / "target"));
  fs::remove(folder / "seealsolist");
  // Removing a path that does not exist is no error, so this works whether or not the refused run
  // made the subfolder.
  fs::remove(folder / "DOX");

  fs::create_directory_symlink(elsewhere, folder / "DOX");  // the subfolder is a link
  EXPECT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationRefused);
  // The bad subfolder has to be noticed before the list is written, or a list would be left
  // behind.
  EXPECT_FALSE(fs::exists(folder / "seealsolist"));
}

// A file that cannot be opened gives an empty string. A search that expects text then fails, but
// one that expects its absence would pass.
std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Well-formed XML by xmllint, when the machine has it.
bool WellFormed(const fs::path& path) { return std::system(("xmllint --noout '" + path.string() + "'").c_str()) == 0; }

// Runs the real generator on two small sources. Pages are expected for those two types, while the
// appendix also covers types without a source and leaves new skeleton sources behind.
TEST_F(DeveloperDocumentation, TheGeneratorWritesAPagePerSourceAndTheAppendixOfAll) {
  const fs::path sources = root_ / "sources";
  fs::create_directories(sources);
  SetDoxSource(sources.string() + "/");
  std::ofstream(sources / "VXOLimit(mm).dox") << "@ShortDescription\nA limiter.\n@ParamDescription(cthr)\n"
                                                 "Where it starts &rarr; here.\n@Description\nLong text.\n\nMore.\n"
                                                 "@SeeAlso(QVZ ,cmpM)\n@SeeAlso(QVZ ,mlmS)\n";
  std::ofstream(sources / "VXODelay(2k-IM)(mm).dox") << "@ShortDescription\nA delay of #name().\n";
  VXOSetDocumentationEnvironment(environment_);
  VXOSetDocumentationWriters(VXODumpDocumentationToPath, VXODumpDocumentationIndexToPath);
  ASSERT_EQ(VXOWriteDeveloperDocumentation(environment_), kVXODocumentationWritten);

  const fs::path folder = root_ / "run/dsp_doc";
  int lines = 0;
  std::ifstream list(folder / "seealsolist");
  for (std::string line; std::getline(list, line);) ++lines;
  EXPECT_EQ(lines, environment_->QueryNumberOfPlugInTypes());

  // Pages only for the types with a source, named by the reduced complete name.
  const fs::path limit = folder / "VXOLimit(mm).xml";
  ASSERT_TRUE(fs::exists(limit));
  ASSERT_TRUE(fs::exists(folder / "VXODelay(2k-IM)(mm).xml"));
  EXPECT_FALSE(fs::exists(folder / "VXOComp(mm).xml"));
  const std::string page = Read(limit);
  EXPECT_EQ(page.rfind("<?xml", 0), 0u);
  EXPECT_NE(page.find("<title>VXOLimit (m/m)</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<listitem><para>A limiter.\n</para></listitem>"), std::string::npos) << page;
  // The named entity &rarr; is not predefined in XML, so it comes out as the numeric reference
  // 8594, the right arrow.
  EXPECT_NE(page.find("<symfont>&#8594;</symfont>"), std::string::npos);
  // A blank line in the source ends one paragraph and starts the next.
  EXPECT_NE(page.find("Long text.</para><para>More."), std::string::npos) << page;
  EXPECT_NE(page.find("VXOComp (m/m)</link>,\n<link"), std::string::npos) << page;
  // The source gives just the code cthr and a text, so name, range and unit must come from the
  // plug-in type.
  EXPECT_NE(page.find("<varname>Threshold</varname> [-100, 0] dB </term>"), std::string::npos) << page;
  EXPECT_NE(Read(folder / "VXODelay(2k-IM)(mm).xml").find("<productname>VXO Delay (2k-IM)</productname>"),
            std::string::npos);

  // The appendix: types 2 on, skeletons for the types without a source.
  const std::string appendix = Read(folder / "dsp_doc.xml");
  EXPECT_EQ(appendix.rfind("<appendix><title>+Kerno Plug-in Documentation</title>\n", 0), 0u);
  auto title = [&](int32_t n) {
    char name[256] = "";
    environment_->QueryNthPlugInType(n)->QueryPlugInCompleteName(name, sizeof name);
    return "<title>" + std::string(name) + "</title>";
  };
  EXPECT_EQ(appendix.find(title(0)), std::string::npos);
  EXPECT_EQ(appendix.find(title(1)), std::string::npos);
  EXPECT_NE(appendix.find(title(2)), std::string::npos);
  EXPECT_NE(appendix.find("<title>VXOComp (m/m)</title>"), std::string::npos);
  // The skeleton goes into the source folder, not the output folder. No such file was there before
  // the run.
  EXPECT_TRUE(fs::exists(sources / "VXOComp(mm).dox"));
  EXPECT_NE(Read(sources / "VXOComp(mm).dox").find("@ParamDescription(cthr)\n/* Threshold */\n"), std::string::npos);

  // GTEST_SKIP returns from the test, so the checks that need no xmllint come before it.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  EXPECT_TRUE(WellFormed(limit));
  EXPECT_TRUE(WellFormed(folder / "VXODelay(2k-IM)(mm).xml"));
  // The appendix is a fragment without a declaration, and an undeclared entity would make it
  // ill-formed. The wrapper declares four of them. Its DOCTYPE names section, not appendix, which
  // matters to validation but not to well-formedness.
  std::ofstream wrapped(root_ / "wrapped.xml");
  wrapped << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE section [\n<!ENTITY trade \"&#8482;\">\n"
             "<!ENTITY reg \"&#174;\">\n<!ENTITY copy \"&#169;\">\n<!ENTITY infin \"&#8734;\">\n]>\n"
          << appendix;
  // Closing flushes the text to disk before xmllint, another process, reads it.
  wrapped.close();
  EXPECT_TRUE(WellFormed(root_ / "wrapped.xml"));
}

}  // namespace
