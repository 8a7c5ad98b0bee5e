// The macro library read from bundle folders as the application ships
// them: which bundles count, how they are grouped and sorted, the graph
// file's prefix rule and the one stream an item hands out.
#include "mixer/KDXPluginMacroList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/QVStream.h"
#include "platform/cf/CFBundle.h"
#include "tests/support/VXOTestSupport.h"

namespace {

namespace fs = std::filesystem;
using vxo::test::TempFolder;

// Binary mode keeps the bytes as given, and the string is written by its length, so a 0 inside it
// does not end the file early. The folder must exist already: an ofstream makes the file but not
// its parents.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A macro.plist in XML; entries maps a key to its XML value text.
std::string PropertyList(const std::map<std::string, std::string>& entries) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
  for (const auto& [key, value] : entries) text += "<key>" + key + "</key>" + value;
  return text + "</dict></plist>\n";
}

// The smallest plist the tests treat as complete, so a row can drop or replace one entry and know
// that this entry decided the result. The stream test reads the uuid back and expects its last
// byte to be 15.
std::map<std::string, std::string> Complete(const std::string& name, const std::string& category) {
  return {{"name", "<string>" + name + "</string>"},
          {"category", "<string>" + category + "</string>"},
          {"inputs", "<integer>1</integer>"},
          {"outputs", "<integer>1</integer>"},
          {"uuid", "<data>AAECAwQFBgcICQoLDA0ODw==</data>"}};
}

// The length is spelled out because the text begins with a 0, at which a plain C string would end:
// one 0 and eleven characters make 12. That leading 0 marks a graph file without a prefix.
const std::string kGraph = std::string("\0graph-bytes", 12);

// Missing parent folders are made too, so a nested path can be passed at once. An empty files map
// leaves a bundle holding only its macro.plist.
void Bundle(const fs::path& folder, const std::map<std::string, std::string>& plist,
            const std::map<std::string, std::string>& files = {{"macrofile", kGraph}}) {
  fs::create_directories(folder);
  WriteFile(folder / "macro.plist", PropertyList(plist));
  for (const auto& [name, bytes] : files) WriteFile(folder / name, bytes);
}

// Walks categories and items by index and keeps the order met, so one comparison checks the
// grouping and both sort orders.
std::vector<std::string> Names(const KDXPluginMacroList& list) {
  std::vector<std::string> out;
  for (long c = 0; c < list.QueryNumCategories(); ++c) {
    KDXString category("");
    list.QueryNthCategoryName(c, category);
    for (long i = 0; i < list.QueryNumItemsInCategory(c); ++i) {
      KDXString name("");
      list.QueryNthItemInCategory(c, i)->QueryName(name);
      out.push_back(std::string(category.GetStorage()) + "/" + name.GetStorage());
    }
  }
  return out;
}

TEST(PluginMacroList, CategoriesGatherTheirBundlesSortedAndCaseKeepsThemApart) {
  TempFolder folder("macros");
  // The folders are named and made in an order unlike the expected one: by folder name the items
  // would come as Echo, Beta, Alpha, Zeta. Capitals sort before small letters, which puts
  // "dynamics" after "Time".
  Bundle(fs::path(folder.Path()) / "z", Complete("Zeta", "Dynamics"));
  Bundle(fs::path(folder.Path()) / "a", Complete("Echo", "Time"));
  Bundle(fs::path(folder.Path()) / "m", Complete("Alpha", "Dynamics"));
  Bundle(fs::path(folder.Path()) / "c", Complete("Beta", "dynamics"));
  KDXPluginMacroList list;
  list.PopulateListFromFolder(folder.Path());
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Dynamics/Alpha", "Dynamics/Zeta", "Time/Echo", "dynamics/Beta"}));
}

// Each row: what a bundle holds, and whether it is listed.
TEST(PluginMacroList, OnlyCompleteAndSafeBundlesAreListed) {
  auto without = [](const char* key) {
    auto p = Complete("M", "C");
    p.erase(key);
    return p;
  };
  auto with = [](const char* key, const std::string& value) {
    auto p = Complete("M", "C");
    // Replaces a key that Complete already set, such as outputs, or adds one it leaves out, such
    // as macroname.
    p[key] = value;
    return p;
  };
  // The row with a missing macroname target still holds a good macrofile, which shows that there
  // is no falling back to the default name. In the last row the file starts with 1, so its graph
  // would begin at byte 30, but it has only 6 bytes.
  struct Case {
    const char* what;
    std::map<std::string, std::string> plist;
    std::map<std::string, std::string> files;
    bool listed;
  } cases[] = {
      {"complete", Complete("M", "C"), {{"macrofile", kGraph}}, true},
      {"graph named by macroname", with("macroname", "<string>g.bin</string>"), {{"g.bin", kGraph}}, true},
      {"macroname names a missing file", with("macroname", "<string>gone</string>"), {{"macrofile", kGraph}}, false},
      {"no graph file", Complete("M", "C"), {}, false},
      {"no uuid", without("uuid"), {{"macrofile", kGraph}}, false},
      {"uuid not 16 bytes", with("uuid", "<data>AAEC</data>"), {{"macrofile", kGraph}}, false},
      {"no inputs", without("inputs"), {{"macrofile", kGraph}}, false},
      {"no category", without("category"), {{"macrofile", kGraph}}, false},
      {"negative outputs", with("outputs", "<integer>-1</integer>"), {{"macrofile", kGraph}}, false},
      {"too many inputs", with("inputs", "<integer>9</integer>"), {{"macrofile", kGraph}}, false},
      {"macroname leaves the bundle", with("macroname", "<string>../macrofile</string>"), {{"macrofile", kGraph}}, false},
      {"graphicname leaves the bundle", with("graphicname", "<string>/etc/passwd</string>"), {{"macrofile", kGraph}}, false},
      {"prefix asked of a short file", Complete("M", "C"), {{"macrofile", "\x01short"}}, false},
  };
  for (const Case& c : cases) {
    // A new folder for each row, so no file of an earlier bundle can complete a later one.
    TempFolder folder("macro");
    Bundle(fs::path(folder.Path()) / "b", c.plist, c.files);
    KDXPluginMacroItem item((fs::path(folder.Path()) / "b").c_str());
    EXPECT_EQ(item.QueryIsValid(), c.listed) << c.what;
  }
  // A list that does not parse is left out too.
  TempFolder folder("macro");
  fs::create_directories(fs::path(folder.Path()) / "b");
  // Written by hand because PropertyList closes its tags. The graph file beside it is a good one,
  // which leaves the broken plist as the reason for the refusal.
  WriteFile(fs::path(folder.Path()) / "b" / "macro.plist", "<plist><dict><key>name</key>");
  WriteFile(fs::path(folder.Path()) / "b" / "macrofile", kGraph);
  EXPECT_FALSE(KDXPluginMacroItem((fs::path(folder.Path()) / "b").c_str()).QueryIsValid());
}

// A graph file not starting with 0 is read from byte 30; the item's one
// stream starts over at each call.
TEST(PluginMacroList, TheStreamSkipsThePrefixAndStartsOverEachTime) {
  // In the second row 30 bytes of 'H' precede the graph, so reading starts at 30, exactly on the
  // graph's own leading 0. Both rows therefore read a 0 first.
  struct Case {
    std::string file;
    long position;
  } cases[] = {{kGraph, 0}, {std::string(30, 'H') + kGraph, 30}};
  for (const Case& c : cases) {
    TempFolder folder("macro");
    Bundle(fs::path(folder.Path()) / "b", Complete("M", "C"), {{"macrofile", c.file}});
    KDXPluginMacroItem item((fs::path(folder.Path()) / "b").c_str());
    ASSERT_TRUE(item.QueryIsValid());
    QVStream* first = item.QueryDataStream();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPosition(), c.position);
    // Starts as 1 so that a read which stores nothing fails the check below.
    char byte = 1;
    first->ReadData(&byte, 1);
    EXPECT_EQ(byte, 0);
    // The read above moved the stream on by one byte, so finding the starting position again shows
    // that the call rewinds it. Because both calls give the same pointer, a position held through
    // the first is lost at the second.
    QVStream* second = item.QueryDataStream();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetPosition(), c.position);
    unsigned char uuid[16];
    item.QueryUUID(uuid);
    EXPECT_EQ(uuid[15], 15);
  }
}

// The application's own "PluginMacros" folder is the one read.
TEST(PluginMacroList, TheMainBundlesFolderIsRead) {
  TempFolder resources("resources");
  Bundle(fs::path(resources.Path()) / "PluginMacros" / "x", Complete("Shipped", "Factory"));
  const char* before = std::getenv("VXO_RESOURCES");
  // Copied before setenv, which may invalidate the text getenv returned; afterwards the old
  // pointer is only compared with null. That comparison keeps a variable that was unset apart from
  // one that was empty.
  const std::string saved = before != nullptr ? before : "";
  setenv("VXO_RESOURCES", resources.Path().c_str(), 1);
  KDXPluginMacroList list;
  list.PopulateListFromDisk();
  // The environment belongs to the whole process, so it is put back before later tests run. The
  // list is already filled by then and the check below needs only its contents.
  if (before != nullptr)
    setenv("VXO_RESOURCES", saved.c_str(), 1);
  else
    unsetenv("VXO_RESOURCES");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Factory/Shipped"}));
}

}  // namespace
