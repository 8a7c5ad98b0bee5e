/*
 * Checks when a document asks about unsaved changes, what the answers lead to, and that a failed
 * save leaves the old file intact. The fixture installs its own question callbacks, which answer
 * from one global record and note there what was asked. A test sets the answers, saves or runs the
 * quit hook, and then compares the return value, that record and the file on disk.
 */
#include "framework/KDXDocument.h"

#include <gtest/gtest.h>

#include "platform/carbon/Menus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include "tests/support/VXOTestSupport.h"

namespace {

// Writes its text in two halves, so a test can make the save fail between them; the result is 0 or
// an error code.
class TextDocument : public KDXDocument {
 public:
  std::string fText = "new contents";
  bool fFailMidway = false;
  int DoSave() override {
    short ref = 0;
    OSErr err = OpenOrCreateFile(fFile, ref);
    if (err != noErr) return err;
    SInt32 n = SInt32(fText.size() / 2);
    FSWrite(ref, &n, fText.data());
    if (fFailMidway) return ioErr;  // half written, as a full disk would leave it
    // FSWrite reports the bytes written back through n, so it is computed afresh. Taking the rest
    // by subtraction also covers odd lengths, 5 giving 2 and then 3.
    n = SInt32(fText.size() - fText.size() / 2);
    FSWrite(ref, &n, fText.data() + fText.size() / 2);
    FSClose(ref);
    return 0;
  }
};

struct Answers {
  int answer = kKDXSaveAnswerSave;
  bool chooseFile = true;
  FSSpec file{};
  int asked = 0;
  int chooserAsked = 0;
  std::string lastQuestion, lastError;
};
// Global because the callbacks are lambdas without captures and cannot reach the fixture.
Answers gAnswers;

class KDXDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gAnswers = Answers{};
    path = vxo::test::TestTempRoot() + "/kdxdocument-test.txt";
    std::remove(path.c_str());
    vxo::carbon::FSSpecOfPath(path.c_str(), &gAnswers.file);
    // The comma expressions count and record first and give the answer as their last value. The
    // chooser fills in the file only when it accepts.
    KDXSetDocumentQuestions(KDXDocumentQuestions{
        [](const char* q) { return ++gAnswers.asked, gAnswers.lastQuestion = q, gAnswers.answer; },
        [](const char*, const char*, FSSpec& f) {
          ++gAnswers.chooserAsked;
          if (gAnswers.chooseFile) f = gAnswers.file;
          return gAnswers.chooseFile;
        },
        nullptr, [](const char* m) { gAnswers.lastError = m; }});
  }
  void TearDown() override {
    KDXSetDocumentQuestions(KDXDocumentQuestions{});
    std::remove(path.c_str());
  }
  // Gives an empty string when the file does not exist, which is how a test sees that nothing was
  // saved.
  std::string Read() {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path;
};

TEST_F(KDXDocumentTest, QuitAsksOnlyAboutAModifiedDocumentWithAFile) {
  TextDocument doc;
  EXPECT_TRUE(doc.NeedsSave());  // new and untitled
  EXPECT_EQ(doc.HandleQuitHook(), 0);
  EXPECT_EQ(gAnswers.asked, 0);  // nothing asked, the quit goes on
  EXPECT_EQ(gAnswers.chooserAsked, 0);
  EXPECT_EQ(Read(), "");
  doc.SaveTo(gAnswers.file);  // now it has a file
  EXPECT_EQ(doc.HandleQuitHook(), 0);  // clean: no question
  EXPECT_EQ(gAnswers.asked, 0);
  doc.MarkDocumentDirty();
  EXPECT_EQ(doc.HandleQuitHook(), 0);
  EXPECT_EQ(gAnswers.asked, 1);
  EXPECT_EQ(gAnswers.lastQuestion, "The Document 'kdxdocument-test.txt' has been modified. Do you want to save it?");
  EXPECT_EQ(Read(), "new contents");
  EXPECT_FALSE(doc.NeedsSave());
}

TEST_F(KDXDocumentTest, QuitAnswers) {
  // Don't Save lets the quit go on yet leaves the document dirty, so the two results are listed
  // apart.
  struct Case {
    int answer;
    int quitRefused;
    bool stillDirty;
  } cases[] = {
      {kKDXSaveAnswerCancel, 1, true},
      {kKDXSaveAnswerDontSave, 0, true},
      {kKDXSaveAnswerSave, 0, false},
  };
  for (const Case& c : cases) {
    std::remove(path.c_str());
    gAnswers.answer = c.answer;
    TextDocument doc;
    doc.SaveTo(gAnswers.file);
    doc.MarkDocumentDirty();
    HiliteMenu(129);  // the quit was chosen from a menu
    EXPECT_EQ(doc.HandleQuitHook(), c.quitRefused) << c.answer;
    EXPECT_EQ(doc.NeedsSave(), c.stillDirty) << c.answer;
    // A refused quit leaves no title highlighted.
    if (c.quitRefused) { EXPECT_EQ(vxo::menus::HilitedMenu(), 0) << c.answer; }
    HiliteMenu(0);
  }
}

TEST_F(KDXDocumentTest, AFailedSaveKeepsTheOldFileAndIsReported) {
  {
    std::ofstream out(path);
    out << "saved before";
  }
  TextDocument doc;
  // Passing true keeps the file reference, and the quit hook asks only about a document that has
  // one.
  doc.ReadFrom(gAnswers.file, true);
  doc.MarkDocumentDirty();
  doc.fFailMidway = true;
  EXPECT_EQ(doc.HandleQuitHook(), 1);  // not shown as success: the quit stops
  // Six of the twelve characters were written before the error, so they must have gone somewhere
  // other than this path.
  EXPECT_EQ(Read(), "saved before");
  EXPECT_NE(doc.QueryLastSaveError(), 0);
  EXPECT_NE(gAnswers.lastError.find("kdxdocument-test.txt"), std::string::npos);
  EXPECT_TRUE(doc.NeedsSave());
  EXPECT_NE(gAnswers.lastQuestion.find("'kdxdocument-test.txt'"), std::string::npos);
  // No temporary file is left behind.
  std::string dir = path.substr(0, path.rfind('/'));
  EXPECT_NE(access((dir + "/~kdxdocument-test.txt.save").c_str(), F_OK), 0);

  doc.fFailMidway = false;
  doc.Save();
  EXPECT_EQ(doc.QueryLastSaveError(), 0);
  EXPECT_EQ(Read(), "new contents");
}

TEST_F(KDXDocumentTest, ReadWithoutKeepingTheReferenceAsksWhereToSave) {
  TextDocument doc;
  EXPECT_TRUE(doc.ReadFrom(gAnswers.file, false));
  EXPECT_FALSE(doc.HasFileReference());
  doc.Save();
  EXPECT_EQ(gAnswers.chooserAsked, 1);
}

}  // namespace
