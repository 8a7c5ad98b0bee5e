/*
 * Tests how a plug-in's documentation source is parsed and turned into XML pages. A small made-up
 * type with two parameters stands for the plug-in; sources are written to a scratch directory,
 * read by the parser, and the resulting text or files are compared. The tests go from single
 * pieces of the grammar, through links and a whole section, to the choice of files and the limits
 * on output.
 */
#include "plugins/VXODocumentation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInTypeGroup.h"
#include "plugins/VXOMath.h"

namespace {

namespace fs = std::filesystem;

// Names the state for a value. Anything outside 0 up to but not including 3, NaN included, falls
// back to the first name, so the index stays within the table.
void States(VXOPlugInType*, VXOPlugIn*, int32_t, double value, char* buffer, int32_t length) {
  static const char* const kNames[] = {"A", "B", "C"};
  const int i = value >= 0 && value < 3 ? int(value) : 0;
  std::snprintf(buffer, size_t(length), "%s", kNames[i]);
}

// A type with a list parameter of three states and a complete name with
// blanks and periods.
class DocumentedType : public VXOPlugInType {
 public:
  // The count must match the rows of kParameters. The complete name holds blanks, periods and a
  // slash on purpose, since page file names are derived from it.
  DocumentedType(VXOPlugInEnvironment* env) : VXOPlugInType(nullptr, env, 'docT') {
    fNumberOfParameters = 2;
    fParameters = kParameters;
    fName = "Doc";
    fCompleteName = "Doc v1.2 (m/m)";
    fDescription = "A <documented> type & more";
  }
  static const VXOParameterDescriptor kParameters[2];
};
// Mode runs from 0 to 2 and has a function that names its states, so the documentation can list
// them; Level has none and is a plain number with a unit. The order of the rows is the order of
// the sections in a skeleton.
const VXOParameterDescriptor DocumentedType::kParameters[2] = {
    {"Mode", "", States, States, 0, 2, 0, 2, 1, 1, 'mode', 0, 0, nullptr, 0},
    {"Level", "dB", nullptr, nullptr, -1, 1, 0, 0, 0.1, 1, 'levl', 0, 0, nullptr, 0},
};

class Documentation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // files. Remains of an earlier run are cleared first, and DOX is created because skeletons are
    // written into it.
    root = fs::temp_directory_path() / ("dox-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "DOX");
  }
  void TearDown() override { fs::remove_all(root); }
  std::string Parse(const std::string& source, const char* (QVDoxParser::*part)() const) {
    const fs::path path = root / "source.dox";
    std::ofstream(path) << source;
    QVDoxParser parser(&type, path.c_str());
    const char* text = (parser.*part)();
    return text != nullptr ? text : "<none>";
  }
  // Dumps the type's section into an unnamed temporary file and reads it back from the start. Such
  // a file vanishes when it is closed. c is an int so that EOF stays distinct from every byte
  // value.
  std::string Section(QVDoxParser* parser) {
    FILE* f = std::tmpfile();
    VXODumpDocumentation(&type, f, parser);
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out += char(c);
    std::fclose(f);
    return out;
  }

  fs::path root;
  VXOPlugInEnvironment env;
  // Declared after env, because it is built with a pointer to it and members are constructed in
  // order of declaration.
  DocumentedType type{&env};
};

// Each case shows one rule: a blank line starts a new paragraph, a comment vanishes without
// leaving a gap, an unknown parameter is named as such, and an unknown entity or tag is dropped.
// Dropping &bogus; leaves the blanks on both sides of it, hence two in the result.
TEST_F(Documentation, TheSourceGrammar) {
  const auto brief = &QVDoxParser::QueryShortDescription;
  struct Case {
    const char* source;
    const char* text;
  } cases[] = {
      {"@ShortDescription\none\ntwo\n", "one\ntwo"},
      {"@ShortDescription\none\n\ntwo", "one</para><para>two"},
      {"@ShortDescription\na/* gone */b a/b", "ab a/b"},
      {"@ShortDescription\n#param(levl) #param(nope)", "<varname>Level</varname> <varname>UnknownParam(nope)</varname>"},
      {"@ShortDescription\n&rarr; &bogus; x", "<symfont>&#8594;</symfont>  x"},
      {"@ShortDescription\n#name, <dl><dt>t</dt><b>x</b></dl>",
       "<productname>Doc</productname>, <variablelist><varlistentry><term>t</term>x</variablelist>"},
      {"@shortdescription\nany case", "any case"},
      {"no section\n", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.source, brief), c.text) << c.source;
  // The long description opens with a paragraph break of its own, which the short one does not.
  EXPECT_EQ(Parse("@Description\nx", &QVDoxParser::QueryDescription), "</para><para>x");
}

TEST_F(Documentation, SeeAlsoLinksAndParameterSections) {
  std::unique_ptr<VXOPlugInTypeGroup> maths(VXOMathFactory(&env));
  // The links are resolved through the environment, so the maths types must be registered before
  // the source is parsed. The signature that no type has is then left out of the list.
  env.RegisterPlugInTypeGroup(maths.get());
  const fs::path path = root / "source.dox";
  std::ofstream(path) << "@ParamDescription(mode)\nfirst\n@ParamDescription(mode)\nsecond\n"
                         "@ParamDescription\nlost\n@SeeAlso(QVZ ,mabs)\n@SeeAlso(QVZ ,none)\n@SeeAlso(QVZ ,mmax)\n";
  QVDoxParser parser(&type, path.c_str());
  // Of two sections for the same parameter the later one wins, and the section without a parameter
  // name does not end up in either.
  EXPECT_STREQ(parser.QueryParamDescription('mode'), "second\n");
  // A link target is built from maker and signature written as signed decimal numbers; 'QVZ '
  // becomes 1364613664.
  const int32_t pid = int32_t(OSType('QVZ '));
  const std::string abs = "<link linkend=\"le" + std::to_string(pid) + "_" + std::to_string(int32_t('mabs')) +
                          "\">Abs</link>";
  const std::string max = "<link linkend=\"le" + std::to_string(pid) + "_" + std::to_string(int32_t('mmax')) +
                          "\">Max</link>";
  EXPECT_EQ(std::string(parser.QuerySeeAlso()), abs + ",\n" + max);

  const std::string section = Section(&parser);
  // A list parameter shows every state; escaped table text; parameter texts.
  EXPECT_NE(section.find("<varname>Mode</varname> {A, B, C}  </term>\n<listitem><para>second\n</para>"),
            std::string::npos)
      << section;
  EXPECT_NE(section.find("A &lt;documented&gt; type &amp; more"), std::string::npos) << section;
  EXPECT_NE(section.find("<listitem><para>\n\tNone\n</para></listitem>"), std::string::npos) << section;
  EXPECT_NE(section.find("<term>See also:</term>"), std::string::npos);
}

// The steps build on each other: without a source there is no page, the appendix call then writes
// a skeleton source, and with that in place the next dump writes the page. The reduced file name
// drops blanks, periods and slashes, so "Doc v1.2 (m/m)" becomes "Docv12(mm)".
TEST_F(Documentation, PagesSkeletonsAndBoundedOutput) {
  // No source: a notice and no page; the appendix's road makes a skeleton.
  VXODumpDocumentationToPath(&type, root.c_str());
  EXPECT_FALSE(fs::exists(root / "Docv12(mm).xml"));
  FILE* appendix = std::tmpfile();
  VXODumpDocumentationToPathAndFile(&type, root.c_str(), appendix);
  std::fclose(appendix);
  std::ifstream skeleton(root / "DOX/Docv12(mm).dox");
  std::stringstream text;
  text << skeleton.rdbuf();
  // The parameter's name stands in a comment, which the parser removes, so an unedited skeleton
  // adds no such text to a page.
  EXPECT_EQ(text.str(),
            "@ShortDescription\n\n@ParamDescription(mode)\n/* Mode */\n\n@ParamDescription(levl)\n/* Level */\n\n"
            "@Description\n\n");
  // With the source now there, the page comes, named by the reduced name.
  VXODumpDocumentationToPath(&type, root.c_str());
  EXPECT_TRUE(fs::exists(root / "Docv12(mm).xml"));

  // A page's name that is a link is not followed.
  fs::remove(root / "Docv12(mm).xml");
  // The target does not exist, so writing through the link would create it. Its absence afterwards
  // shows that the link was not followed.
  fs::create_symlink(root / "elsewhere.xml", root / "Docv12(mm).xml");
  VXODumpDocumentationToPath(&type, root.c_str());
  EXPECT_FALSE(fs::exists(root / "elsewhere.xml"));

  // Text past the output buffer is cut, the Mac Roman bytes spelt out.
  FILE* f = std::tmpfile();
  const std::string huge(40000, 'x');
  tfprint(f, "%s", huge.c_str());
  tfprint(f, "\xAA\xA8");
  // The first call writes 16383 of the 40000 characters. The second turns its two bytes into 7 and
  // 5 characters, which makes 16395 in total; the cut applies to each call, not to the file.
  EXPECT_EQ(std::ftell(f), long(16383 + std::string("&trade;&reg;").size()));
  std::fclose(f);
}

}  // namespace
