// The help: HTML pages in the language folder ("home.htm" and one page per
// screen, named as the screens' "HelpFile" gives them), shown in one help
// window. A topic is "::/page" or "::/page#anchor", the form the screens
// and the help command use; a page that is missing opens the home page.
// The pages are code page 874 text like every file of the language folder.
#pragma once

#include <QTextBrowser>
#include <QWidget>
#include <string>

class CHelpViewer : public QWidget {
  Q_OBJECT

 public:
  explicit CHelpViewer(QWidget* parent = nullptr);

  // Shows the topic; false when not even the home page exists.
  bool ShowTopic(const std::string& topic);
  // The page shown (as found in the language folder) and the anchor
  // scrolled to.
  const std::string& Page() const { return page_; }
  const std::string& Anchor() const { return anchor_; }
  QTextBrowser* Browser() const { return browser_; }

 private:
  bool load(const std::string& page, const std::string& anchor);

  QTextBrowser* browser_;
  std::string page_;
  std::string anchor_;
};

constexpr const char* kHelpHome = "::/home.htm";

// The program's help window, made on the first use (a top-level window).
CHelpViewer* HelpViewer();
// Opens the topic in the help window and brings it forward.
bool ShowHelpTopic(const std::string& topic);
// Closes the help window (at exit, and between tests).
void CloseHelpViewer();
