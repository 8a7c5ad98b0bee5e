// The templates window driven through its controller's operations, on
// the virtual clock: the model from a "Templates" folder (and the
// bundle's own), the outline's category toggle rule, the description view
// and its navigation policy, the automatic-load popup, Open into the
// console document and Cancel; the Launch Services calls as recorded.
#include "shell/KDXTemplateWindowController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../../model/tests/SystemModelFixture.h"
#include "framework/KDXMenu.h"
#include "model/KDXRecentItemList.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMixerBus.h"
#include "model/VXOStateWindows.h"
#include "model/VXOSystemDocument.h"
#include "platform/carbon/LaunchServices.h"
#include "platform/cocoa/NSLog.h"
#include "platform/core/Clock.h"
#include "shell/VXODocumentWindows.h"

namespace {

// Makes the parent folders first, so a test can name a file in a wrapper that does not exist yet.
// An existing file is replaced.
void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The two texts go into the XML as they are, so they must not hold characters such as & or <. An
// empty name still gives a well-formed list.
std::string PropertyList(const std::string& category, const std::string& name) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Category</key><string>" +
         category + "</string><key>Name</key><string>" + name + "</string></dict></plist>\n";
}

// The caller owns the returned URL and releases it with CFRelease. There is no base URL, so the
// text has to be absolute, with its scheme.
CFURLRef URL(const std::string& text) {
  CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithString(nullptr, s, nullptr);
  CFRelease(s);
  return url;
}

// The count is widened to 64 bits before it is multiplied, so the nanoseconds do not wrap at 32
// bits.
void Ticks(UInt32 n) { vxo::clock::Advance(uint64_t(n) * vxo::clock::kNanosPerTick); }

// True if some line logged since SetUp forgot the old ones contains the part.
bool Logged(const std::string& part) {
  for (const std::string& line : vxo::cocoa::LoggedLines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// Joins a system document to a console window and a mixer window, so that a template opened from
// the window has somewhere to go. Tests reach the controller through the same global display and
// query functions as the shell. The menu and the recent list stay null unless a test makes them.
class TemplateWindowTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    SystemModelTest::SetUp();
    // URLs and log lines are recorded outside the fixture. Without this, what an earlier test left
    // would upset the exact counts below.
    vxo::launch::ForgetOpenedURLs();
    vxo::cocoa::ForgetLoggedLines();
    VXOSetConsoleWindowForTesting(&console);
    document = new VXOSystemDocument(&mixerSide, &consoleSide);
    model->SetSystemDocument(document);
  }
  void TearDown() override {
    // A test may end with the window open or closed; deleting a null controller does nothing. The
    // recent list goes before the menu it was built on, and the document before the base fixture
    // is torn down.
    delete KDXQueryTemplateWindowController();
    KDXTemplateWindowController::SetInterfaceFileName(nullptr);
    VXOSetConsoleWindowForTesting(nullptr);
    delete recent;
    delete menu;
    delete document;
    SystemModelTest::TearDown();
  }
  // The open window's controller.
  KDXTemplateWindowController* Shown() {
    // These checks cannot be ASSERTs, because the function returns a value. If the window fails to
    // open, the caller gets null.
    EXPECT_TRUE(KDXDisplayTemplateWindow());
    KDXTemplateWindowController* c = KDXQueryTemplateWindowController();
    EXPECT_NE(c, nullptr);
    return c;
  }
  // Finds the first row whose text contains the given text, or -1. Templates of a closed category
  // have no row, so the category must be opened first.
  long RowOf(KDXTemplateWindowController* c, const std::string& text) {
    for (long r = 0; r < c->outline()->numberOfRows(); ++r)
      if (c->outline()->rowText(r).find(text) != std::string::npos) return r;
    return -1;
  }
  // Opens a category (one click's queries) and selects the template.
  void SelectTemplate(KDXTemplateWindowController* c, const std::string& category, const std::string& name) {
    // The category is clicked only when it is closed, since a click on an open one would close it
    // again. The 20 ticks then separate the click on the template from the one that opened the
    // category.
    void* item = c->categoryItem(category);
    if (!c->outline()->isItemExpanded(item)) c->outline()->clickRow(c->outline()->rowForItem(item));
    Ticks(20);
    c->outline()->clickRow(RowOf(c, name));
  }

  modeltest::FactoryLookup lookup;
  // The two windows are declared before the document sides that take their addresses, so they are
  // built first and destroyed last.
  KDXVXOConsoleWindow console{1};
  KDXMixerPaneWindow mixer{nullptr, false};
  VXOConsoleDocumentWindow consoleSide{&console};
  VXOMixerDocumentWindow mixerSide{&mixer};
  VXOSystemDocument* document = nullptr;
  KDXMenu* menu = nullptr;
  KDXRecentItemList* recent = nullptr;
};

TEST_F(TemplateWindowTest, TheModelListsCategoriesCaseBlindWithTemplatesInListingOrder) {
  const std::string folder = home + "/Templates";
  // "b-mix" is written before "a-mix", yet "One" is expected before "Two": the order follows the
  // folder names, not the order of writing.
  WriteText(folder + "/b-mix/template.plist", PropertyList("mixing", "Two"));
  WriteText(folder + "/a-mix/template.plist", PropertyList("mixing", "One"));
  WriteText(folder + "/master/template.plist", PropertyList("Mastering", "Loud"));
  // Three wrappers that must not become templates: one without a list, one whose list is cut
  // short, and one whose name is empty.
  WriteText(folder + "/no-list/description.html", "<p>left out</p>");
  WriteText(folder + "/bad-list/template.plist", "<plist><dict><key>Category</key>");
  WriteText(folder + "/no-name/template.plist", PropertyList("mixing", ""));
  KDXTemplateWindowController c;
  c.buildTemplateModelFromFolder(folder);
  EXPECT_EQ(c.categoryNames(), (std::vector<std::string>{"Mastering", "mixing"}));
  const auto* mixing = c.templatesOf("mixing");
  ASSERT_NE(mixing, nullptr);
  ASSERT_EQ(mixing->size(), 2u);
  EXPECT_EQ((*mixing)[0]->templateName(), "One");
  EXPECT_EQ((*mixing)[1]->templateName(), "Two");
  // The template path is the wrapper's path plus "template" without an extension. It is formed
  // even though no such file was written here.
  EXPECT_EQ((*mixing)[0]->templatePath(), folder + "/a-mix/template");
  EXPECT_EQ(vxo::cf::PathOf((*mixing)[0]->descriptionURL()), folder + "/a-mix/description.html");
  // The list that does not parse is reported with the parser's words, the
  // wrapper without one not at all.
  const std::vector<std::string> logged = vxo::cocoa::LoggedLines();
  // Two lines for three rejected wrappers: "bad-list" comes first and "no-name" second. The
  // parser's wording is left open; it only must not be empty.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_FALSE(logged[0].empty());
  EXPECT_NE(logged[1].find("no-name"), std::string::npos);
  EXPECT_FALSE(Logged("no-list"));

  // A folder that does not exist gives an empty model. The categories of the earlier build are
  // dropped, not kept.
  c.buildTemplateModelFromFolder(home + "/Nothing here");
  EXPECT_TRUE(c.categoryNames().empty());

  // The bundle's own: two wrappers whose templates the build wrote.
  c.buildTemplateModel();
  EXPECT_EQ(c.categoryNames(), (std::vector<std::string>{"Mastering", "mixing"}));
  for (const std::string& category : c.categoryNames())
    for (const auto& t : *c.templatesOf(category)) {
      const std::vector<UInt8> bytes = modeltest::ReadBytes(t->templatePath());
      // This has to stop the test on failure, because the next line reads four bytes without
      // checking the size itself.
      ASSERT_GT(bytes.size(), 12u) << t->templatePath();
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "mcns");
    }
}

TEST_F(TemplateWindowTest, OneClickOnACategoryTogglesItOnceAndTemplatesShowTheirDescription) {
  KDXTemplateWindowController* c = Shown();
  ASSERT_NE(c, nullptr);
  NSOutlineView* outline = c->outline();
  ASSERT_EQ(outline->numberOfRows(), 2);  // the categories, closed
  EXPECT_NE(outline->rowText(0).find("Mastering"), std::string::npos);
  EXPECT_FALSE(c->okButton().isEnabled());
  EXPECT_FALSE(c->openInSafariButton().isEnabled());
  EXPECT_NE(c->webView().shownText().find("Choose a category"), std::string::npos);

  void* mastering = c->categoryItem("Mastering");
  // The outline's question whether a row may be selected is also what opens and closes a category,
  // and the answer for a category is no. The questions come at ticks 0, 5 and 10 and leave it
  // open. The clock then stands at 15, so after 16 more ticks the next question comes 21 ticks
  // after the third and closes it.
  for (int query = 0; query < 3; ++query) {
    EXPECT_FALSE(c->shouldSelectItem(outline, mastering));
    Ticks(5);
  }
  EXPECT_TRUE(outline->isItemExpanded(mastering));
  // The two categories plus the one template in "Mastering".
  EXPECT_EQ(outline->numberOfRows(), 3);
  Ticks(16);
  EXPECT_FALSE(c->shouldSelectItem(outline, mastering));
  EXPECT_FALSE(outline->isItemExpanded(mastering));
  EXPECT_EQ(outline->numberOfRows(), 2);

  // A click as the outline makes it: a category opens and stays unselected.
  outline->clickRow(1);
  EXPECT_TRUE(outline->isItemExpanded(c->categoryItem("mixing")));
  EXPECT_EQ(outline->selectedRow(), -1);
  Ticks(20);
  outline->clickRow(RowOf(c, "Tracking"));
  EXPECT_EQ(c->outline()->rowText(outline->selectedRow()).find("Tracking") != std::string::npos, true);
  EXPECT_TRUE(c->okButton().isEnabled());
  EXPECT_TRUE(c->openInSafariButton().isEnabled());
  const std::string shown = c->webView().shownText();
  // Nine characters are the eight of "Tracking" and the line break after it. The checks below want
  // plain words: the ampersand as a character and no tag left over.
  EXPECT_EQ(shown.substr(0, 9), "Tracking\n");
  EXPECT_NE(shown.find("the control room & two cue mixes"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('<'), std::string::npos);
  // Nothing selected: the "unselected" page again.
  outline->selectRow(-1);
  EXPECT_FALSE(c->okButton().isEnabled());
  EXPECT_NE(c->webView().shownText().find("Choose a category"), std::string::npos);
}

TEST_F(TemplateWindowTest, TheDescriptionViewLoadsOnlyTheTemplatesOwnFiles) {
  KDXTemplateWindowController* c = Shown();
  SelectTemplate(c, "mixing", "Tracking");
  const std::string shown = c->webView().shownText();
  ASSERT_FALSE(shown.empty());

  // A web link is refused by the view but passed to Launch Services, so the false result alone
  // does not mean that nothing was opened.
  CFURLRef web = URL("https://example.com/cue-mixes");
  EXPECT_FALSE(c->webView().followLink(web));
  CFRelease(web);
  EXPECT_EQ(vxo::launch::OpenedURLs(), std::vector<std::string>{"https://example.com/cue-mixes"});
  EXPECT_EQ(c->webView().shownText(), shown);

  // A file outside the wrapper: neither shown nor handed on.
  WriteText(home + "/elsewhere.html", "<p>secret</p>");
  CFURLRef outside = URL("file://" + home + "/elsewhere.html");
  EXPECT_FALSE(c->webView().followLink(outside));
  CFRelease(outside);
  // This path begins with the wrapper's own path, but ".." leads to the neighbouring wrapper.
  // Comparing only the start of the unresolved text would let it through.
  CFURLRef around = URL("file://" + (*c->templatesOf("mixing"))[0]->pathToWrapper() + "/../StereoMaster/description.html");
  EXPECT_FALSE(c->webView().followLink(around));
  CFRelease(around);
  // The count is still 1, from the web link: neither file URL was handed on.
  EXPECT_EQ(vxo::launch::OpenedURLs().size(), 1u);
  EXPECT_EQ(c->webView().shownText(), shown);
  // One inside it loads.
  CFURLRef inside = URL("file://" + (*c->templatesOf("mixing"))[0]->pathToWrapper() + "/template.plist");
  EXPECT_TRUE(c->webView().followLink(inside));
  CFRelease(inside);
  EXPECT_NE(c->webView().shownText(), shown);

  // The browser button opens the description itself.
  c->openInSafari();
  // The second URL is the description, although the view is showing template.plist after the link
  // above.
  ASSERT_EQ(vxo::launch::OpenedURLs().size(), 2u);
  EXPECT_NE(vxo::launch::OpenedURLs()[1].find("/Templates/Tracking/description.html"), std::string::npos);
}

TEST_F(TemplateWindowTest, ThePopupShowsTheStartUpChoiceAndCancelStoresIt) {
  // The popup's positions are not the stored values. A stored 1 shows as item 2, and choosing item
  // 1 stores 6, so both directions have to be translated.
  UpdatePreference('AUTL', int(1));
  KDXTemplateWindowController* c = Shown();
  EXPECT_EQ(c->autoLoadPopup().numberOfItems(), 7);
  EXPECT_EQ(c->autoLoadPopup().indexOfSelectedItem(), 2);
  EXPECT_FALSE(KDXDisplayTemplateWindow());  // one at a time
  EXPECT_EQ(KDXQueryTemplateWindowController(), c);
  // The close box does not close it.
  EXPECT_FALSE(c->windowShouldClose());
  c->autoLoadPopup().selectItemAtIndex(1);
  // Cancel as its button sends it to the window.
  vxo::carbon::SendWindowCommand(c->window(), 'not!');
  EXPECT_EQ(KDXQueryTemplateWindowController(), nullptr);
  // Both the variable and the default are -1, so a preference that was not written cannot pass for
  // the expected 6.
  int mode = -1;
  QueryPreferenceDefault('AUTL', mode, -1);
  EXPECT_EQ(mode, 6);

  // Without the preference the first item.
  app->QueryPrefs()->DeletePreference('AUTL');
  c = Shown();
  EXPECT_EQ(c->autoLoadPopup().indexOfSelectedItem(), 0);
}

TEST_F(TemplateWindowTest, OpenLoadsTheTemplateAsAnUnsavedConsoleAndKeepsTheDocumentsFile) {
  // The list is built on the menu, so the menu comes first. TearDown deletes both.
  menu = new KDXMenu();
  recent = new KDXRecentItemList(menu);
  // The console has a document of its own.
  KDXDocumentQuestions q{};
  // Answers the save question without a dialog, so SaveAs runs straight through and gives the
  // document a file.
  q.chooseSaveFile = [](const char*, const char*, FSSpec& file) {
    vxo::carbon::FSSpecOfPath((std::string(std::getenv("XDG_CONFIG_HOME")) + "/Own.cnsl").c_str(), &file);
    return true;
  };
  // The questions are shared by the whole program, so the earlier ones are put back as soon as the
  // save is done, before a check can end the test.
  const KDXDocumentQuestions saved = KDXQueryDocumentQuestions();
  KDXSetDocumentQuestions(q);
  document->SaveAs();
  KDXSetDocumentQuestions(saved);
  ASSERT_EQ(document->QueryLastSaveError(), 0);
  ASSERT_TRUE(app->QueryPrefs()->QueryHasPreference('FILE', 'LAST'));
  // The string serves as a byte buffer of the preference's exact length. Comparing two of them
  // later covers every byte, zeros included.
  std::string lastBytes(size_t(app->QueryPrefs()->QueryPreferenceLength('FILE', 'LAST')), '\0');
  app->QueryPrefs()->QueryPreference('FILE', lastBytes.data(), 'LAST');
  ASSERT_EQ(recent->QueryNumberOfItems(), 1);
  EXPECT_FALSE(document->QueryIsDirty());

  // Open with nothing selected: nothing loads, the window goes.
  VXOAbstractMixer* before = model->QueryMixerModel();
  KDXTemplateWindowController* c = Shown();
  c->handleOpen();
  EXPECT_EQ(KDXQueryTemplateWindowController(), nullptr);
  EXPECT_EQ(model->QueryMixerModel(), before);
  EXPECT_FALSE(document->QueryIsDirty());

  c = Shown();
  SelectTemplate(c, "Mastering", "Stereo Master");
  // The command is a four-character code, so "ok" is filled up with two spaces.
  vxo::carbon::SendWindowCommand(c->window(), 'ok  ');
  EXPECT_EQ(KDXQueryTemplateWindowController(), nullptr);
  EXPECT_NE(model->QueryMixerModel(), before);  // the template's mixer: one bus with its two strips
  ASSERT_EQ(model->QueryMixerModel()->QueryNumBusses(), 1);
  EXPECT_EQ(model->QueryMixerModel()->QueryNumberOfStrips(), 2);
  KDXString busName("");
  model->QueryMixerModel()->QueryNthBus(0)->QueryBusName(busName);
  EXPECT_STREQ(busName.GetStorage(), "Master");
  EXPECT_EQ(VXOQueryStateWindowServices()->QueryActivePane(), 3);  // and its console window pane
  EXPECT_EQ(console.QueryWindowName(), "Stereo Master");
  KDXString mixerTitle("");
  mixer.QueryWindowName(mixerTitle);
  EXPECT_STREQ(mixerTitle.GetStorage(), "Mixer: Stereo Master");  // the mixer window titles itself
  EXPECT_TRUE(document->QueryIsDirty());
  EXPECT_TRUE(model->QuerySystemModelDirty());
  EXPECT_TRUE(console.QueryShowsModified());
  // The document must lose its link to Own.cnsl, otherwise the next save would write the
  // template's content over the user's own console.
  EXPECT_FALSE(document->HasFileReference());  // a save asks where to
  std::string after(size_t(app->QueryPrefs()->QueryPreferenceLength('FILE', 'LAST')), '\0');
  app->QueryPrefs()->QueryPreference('FILE', after.data(), 'LAST');
  // Opening a template does not count as opening a document: the last-file preference keeps its
  // bytes and the recent list its one item.
  EXPECT_EQ(after, lastBytes);
  EXPECT_EQ(recent->QueryNumberOfItems(), 1);
}

TEST_F(TemplateWindowTest, WithoutItsInterfaceFileTheWindowIsNotShown) {
  KDXTemplateWindowController::SetInterfaceFileName("NoSuchTemplateWindow");
  EXPECT_FALSE(KDXDisplayTemplateWindow());
  EXPECT_EQ(KDXQueryTemplateWindowController(), nullptr);
  EXPECT_TRUE(Logged("Warning! Could not load MixerTemplateWindow file."));
  // Nothing is left behind to block the next one.
  KDXTemplateWindowController::SetInterfaceFileName(nullptr);
  EXPECT_NE(Shown(), nullptr);
}

}  // namespace
