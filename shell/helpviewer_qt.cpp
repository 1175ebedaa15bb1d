// The help window over the language folder's HTML pages.
#include "shell/helpviewer_qt.h"

#include <algorithm>

#include <QFile>
#include <QKeySequence>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "base/textutil.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"

namespace {

constexpr const char* kHomePage = "home.htm";

QPointer<CHelpViewer> g_viewer;

// "::/page#anchor" (or "page#anchor") into its page and anchor.
void splitTopic(const std::string& topic, std::string* page, std::string* anchor) {
  std::string rest = topic;
  const size_t colon = rest.find("::");
  if (colon != std::string::npos) rest = rest.substr(colon + 2);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.erase(0, 1);
  const size_t hash = rest.find('#');
  *page = rest.substr(0, hash);
  *anchor = hash == std::string::npos ? std::string() : rest.substr(hash + 1);
}

// Only a plain file name of the language folder: a topic cannot reach
// another folder.
bool isPlainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name != "." && name != "..";
}

}  // namespace

CHelpViewer::CHelpViewer(QWidget* parent) : QWidget(parent), browser_(new QTextBrowser(this)) {
  setWindowTitle(QStringLiteral("QV Help"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(browser_);
  // Links are followed here, so that they too go through the language folder.
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme().isEmpty() && url.path().isEmpty()) {
      anchor_ = url.fragment().toStdString();
      browser_->scrollToAnchor(url.fragment());
      return;
    }
    if (url.scheme().isEmpty()) ShowTopic(url.toString().toStdString());
  });
  resize(640, 480);
  // Esc closes the help, as it closes the program's other small windows.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(close, &QShortcut::activated, this, &QWidget::close);
}

bool CHelpViewer::load(const std::string& page, const std::string& anchor) {
  if (!isPlainName(page)) return false;
  QFile file(QString::fromLocal8Bit(MakeLanguagePath(page.c_str())));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  browser_->setHtml(FromCp874(std::string(bytes.constData(), static_cast<size_t>(bytes.size()))));
  page_ = page;
  anchor_ = anchor;
  if (!anchor.empty()) browser_->scrollToAnchor(QString::fromStdString(anchor));
  if (!browser_->documentTitle().isEmpty()) setWindowTitle(browser_->documentTitle());
  return true;
}

bool CHelpViewer::ShowTopic(const std::string& topic) {
  std::string page, anchor;
  splitTopic(topic, &page, &anchor);
  if (load(page, anchor)) return true;
  return load(kHomePage, std::string());
}

CHelpViewer* HelpViewer() {
  if (g_viewer == nullptr) {
    g_viewer = new CHelpViewer;
    g_viewer->setAttribute(Qt::WA_DeleteOnClose);
  }
  return g_viewer;
}

bool ShowHelpTopic(const std::string& topic) {
  CHelpViewer* viewer = HelpViewer();
  const bool shown = viewer->ShowTopic(topic);
  // The first time, below the main window's menu bar, at its right side,
  // so that the menus stay in reach.
  if (!viewer->isVisible())
    if (CMainFrame* main = CMainFrame::Instance(); main != nullptr && main->isVisible()) {
      const QPoint below = main->menuBar()->mapToGlobal(QPoint(0, main->menuBar()->height()));
      const int x = std::max(below.x(), main->mapToGlobal(QPoint(main->width(), 0)).x() - viewer->width());
      viewer->move(x, below.y());
    }
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
  return shown;
}

void CloseHelpViewer() {
  if (g_viewer != nullptr) delete g_viewer.data();
}
