// The templates window: the console templates of the application bundle's
// "Templates" folder listed by category, the selected one's description,
// and the automatic-load popup ('AUTL'). Open reads the selected template
// into the console document without making it the document's file (the
// windows take the template's name; the console counts as modified);
// Cancel stores the popup's choice as 'AUTL'. Both close the window. At
// most one window is open. The description view loads only the
// "unselected" page and files inside the selected template's own wrapper;
// other file URLs are ignored and any other URL goes to the default
// browser. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/carbon/CarbonEvents.h"
#include "platform/cocoa/NSControls.h"
#include "platform/cocoa/NSOutlineView.h"
#include "platform/cocoa/WebView.h"

class NSWindowController;

// One template: its wrapper folder, category, name and description page.
class VXOTemplate {
 public:
  VXOTemplate(const std::string& wrapperPath, const std::string& categoryName, const std::string& templateName,
              CFURLRef descriptionURL);
  ~VXOTemplate();
  VXOTemplate(const VXOTemplate&) = delete;
  VXOTemplate& operator=(const VXOTemplate&) = delete;

  const std::string& categoryName() const { return fCategoryName; }
  const std::string& templateName() const { return fTemplateName; }
  const std::string& pathToWrapper() const { return fPathToWrapper; }
  CFURLRef descriptionURL() const { return fDescriptionURL; }
  // The wrapper path with the component "template".
  std::string templatePath() const;

 private:
  std::string fCategoryName;
  std::string fTemplateName;
  std::string fPathToWrapper;
  CFURLRef fDescriptionURL;  // retained
};

class KDXTemplateWindowController : public NSOutlineViewDataSource,
                                    public NSOutlineViewDelegate,
                                    public WebPolicyDelegate {
 public:
  KDXTemplateWindowController();
  ~KDXTemplateWindowController() override;

  // The templates of the bundle's "Templates" folder, wrappers in name
  // order: one without "template.plist" is left out silently, one whose
  // list does not parse (or names no category or name) with a message.
  void buildTemplateModel();
  // The same from another "Templates" folder.
  void buildTemplateModelFromFolder(const std::string& folder);
  // Loads the window ("MixerTemplateWindow"): false, logged, without it;
  // else shows it and answers true unless it was cancelled.
  bool display();

  // The outline's data source and delegate.
  long numberOfChildrenOfItem(NSOutlineView* view, void* item) override;
  bool isItemExpandable(NSOutlineView* view, void* item) override;
  void* childOfItem(NSOutlineView* view, long index, void* item) override;
  std::string objectValueForItem(NSOutlineView* view, void* item) override;
  bool selectionShouldChangeInOutlineView(NSOutlineView*) override { return true; }
  // Templates may be selected. A category may not: the first query of a
  // click (a query for another item, or 16 ticks after the one that
  // started the count) opens or closes it.
  bool shouldSelectItem(NSOutlineView* view, void* item) override;
  void outlineViewSelectionDidChange(NSOutlineView* view) override;
  // The description view's navigation policy.
  bool decidePolicyForNavigationAction(WebView* view, CFURLRef url) override;

  // The window's actions.
  void openInSafari();
  void handleOpen();
  void handleCancel();
  // While the window is up it closes only by Open or Cancel.
  bool windowShouldClose();

  // The interface file display loads ("MixerTemplateWindow"; null: that
  // one again), for tests of a missing one.
  static void SetInterfaceFileName(const char* name);

  // For the window's tests.
  const std::vector<std::string>& categoryNames() const { return fCategoryNames; }
  const std::vector<std::unique_ptr<VXOTemplate>>* templatesOf(const std::string& category) const;
  // The outline item of a category (null when there is none).
  void* categoryItem(const std::string& category);
  NSOutlineView* outline() const { return fOutline.get(); }
  WebView& webView() { return fWebView; }
  NSButton& okButton() { return fOkButton; }
  NSButton& openInSafariButton() { return fOpenInSafariButton; }
  NSPopUpButton& autoLoadPopup() { return fAutoLoadPopup; }
  WindowRef window() const;
  bool wasCancelled() const { return fWasCancelled; }

 private:
  using TemplateList = std::vector<std::unique_ptr<VXOTemplate>>;
  static OSStatus HandleWindowEvent(EventHandlerCallRef call, EventRef event, void* self);
  VXOTemplate* SelectedTemplate() const;
  bool IsCategory(void* item) const;
  void ShowUnselectedPage();
  // Closes the window and ends the controller (it is deleted here).
  void CloseAndRelease();

  NSWindowController* fWindow = nullptr;
  WebView fWebView;
  NSButton fOkButton;
  NSButton fOpenInSafariButton;
  std::unique_ptr<NSOutlineView> fOutline;
  NSPopUpButton fAutoLoadPopup;
  bool fWasCancelled = false;
  bool fStopModalOnClose = false;
  std::map<std::string, TemplateList> fCategoryList;
  std::vector<std::string> fCategoryNames;
  void* fLastShouldSelectItem = nullptr;
  SInt32 fLastShouldSelectCount = 0;
  UInt32 fLastShouldSelectTime = 0;
  CFURLRef fUnselectedURL = nullptr;
  EventHandlerRef fWindowHandler = nullptr;
};

// The open templates window, or null.
KDXTemplateWindowController* KDXQueryTemplateWindowController();
