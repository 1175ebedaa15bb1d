// F1 at a field, in every window of the menu, in Thai and in English. Each
// window is opened through its menu command, as a user opens it, and put in
// edit mode (Alt+E), or add mode (Alt+A) where it edits nothing; then every
// field whose edit, button or combo box F1 gives an anchor for is looked
// up in the window's help page of that language: the page is there, it
// holds the field's anchor, and the bold name at the anchor is the field's
// label as the window shows it. The label shown is the static text left of
// the field on its row, with no other field between them (a check box or
// radio button: its own text; a radio button in a group: the group's
// title); a field no text labels (or only its row's number in a table) is
// named by its prompt (or its column caption), as the status line names
// it, else by the heading over its column (a table's); one with no
// words at all continues the labelled field before it: that field's label
// and " (continued)" (Thai " (ต่อ)"). Trailing ':' and spaces, and the
// '&' of a key letter, are no part of a name. On a page, an entry may hold
// the anchors of several fields (a table's column): an anchor without text
// of its own takes the entry's name. One field per window gets a
// real F1, to prove the path from the key to the page and anchor. The
// inventory file's counted quantity, asked as a count line typed into its
// card grid is stored, is checked the same way.
//
// Every fault is reported, not only the first. With QV_HELP_FIELDS_LIST set
// to a file, the faults are written there too, one a line:
//   language<TAB>page<TAB>anchor<TAB>label shown<TAB>name on page or "-"<TAB>window caption
// sorted by page; each language replaces its own lines of the file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/menu_windows.h"
#include "forms/dataform_qt.h"
#include "forms/moduleframe_qt.h"
#include "forms/screendef.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/yearclose.h"
#include "maintenance/yearend_qt.h"
#include "maintenance/zap_qt.h"
#include "setup/codetypes.h"
#include "shell/helpviewer_qt.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/toolbar_qt.h"
#include "shell/msgbox_qt.h"
#include "support/userinput_qt.h"

namespace {

// A name as the eye reads it: no key letter mark, no trailing ':', spaces
// run together.
QString PlainName(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  text = text.simplified();
  while (text.endsWith(QLatin1Char(':'))) text = text.chopped(1).trimmed();
  return text;
}

// A help page's fields: anchor -> the bold name at it. An entry may name
// several fields (a column of a table of months): its anchors without text
// of their own take the entry's bold name.
std::map<QString, QString> PageAnchors(const QString& html) {
  std::map<QString, QString> anchors;
  static const QRegularExpression anchor(QStringLiteral("<a\\s+name=\"([^\"]*)\"\\s*>(.*?)</a>"),
                                         QRegularExpression::DotMatchesEverythingOption |
                                             QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression bold(QStringLiteral("<b>(.*?)</b>"), QRegularExpression::DotMatchesEverythingOption |
                                                                            QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression entry(QStringLiteral("<dt>(.*?)</dt>"), QRegularExpression::DotMatchesEverythingOption |
                                                                              QRegularExpression::CaseInsensitiveOption);
  auto plain = [](const QString& text) { return PlainName(QTextDocumentFragment::fromHtml(text).toPlainText()); };
  auto read = [&](const QString& text, const QString& entryName) {
    for (auto it = anchor.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      const auto b = bold.match(m.captured(2));
      const QString own = plain(b.hasMatch() ? b.captured(1) : m.captured(2));
      anchors.emplace(m.captured(1), own.isEmpty() ? entryName : own);
    }
  };
  for (auto it = entry.globalMatch(html); it.hasNext();) {
    const QString dt = it.next().captured(1);
    const auto b = bold.match(dt);
    read(dt, b.hasMatch() ? plain(b.captured(1)) : QString());
  }
  read(html, QString());  // anchors outside the entries
  return anchors;
}

// The help pages of a language folder of the sources, by their names in
// small letters (the viewer finds a page whatever its case).
std::map<std::string, std::filesystem::path> HelpPages(char language) {
  std::map<std::string, std::filesystem::path> pages;
  const std::string folder = std::string(QV_SOURCE_DIR) + "/resources/lang/" + (language == 'E' ? "ENG" : "THAI");
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name.size() > 4 && name.substr(name.size() - 4) == ".htm") pages.emplace(name, entry.path());
  }
  return pages;
}

// The widgets of a form that show a field (its control and buttons).
std::set<const QWidget*> FieldWidgets(const CDataForm& form) {
  std::set<const QWidget*> widgets;
  for (const auto& f : form.fields)
    for (const QWidget* w : {f->control, f->button, f->linkButton})
      if (w != nullptr) widgets.insert(w);
  return widgets;
}

// The static text left of a control on its row, when no other field lies
// between them; empty when there is none.
QString LabelLeftOf(const QWidget* control, const std::set<const QWidget*>& fieldWidgets) {
  const QWidget* parent = control->parentWidget();
  if (parent == nullptr) return {};
  const QRect at = control->geometry();
  auto onRow = [&at](const QRect& r) {
    return (r.center().y() >= at.top() && r.center().y() <= at.bottom()) ||
           (at.center().y() >= r.top() && at.center().y() <= r.bottom());
  };
  const QLabel* best = nullptr;
  for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (label->isHidden() || fieldWidgets.count(label) || label->text().trimmed().isEmpty()) continue;
    const QRect r = label->geometry();
    if (!onRow(r) || r.left() >= at.left() || r.right() > at.left() + 2) continue;
    if (best == nullptr || r.right() > best->geometry().right()) best = label;
  }
  if (best == nullptr) return {};
  for (const QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w == control || w->isHidden() || !fieldWidgets.count(w)) continue;
    const QRect r = w->geometry();
    if (onRow(r) && r.left() >= best->geometry().right() && r.right() < at.left()) return {};
  }
  return best->text();
}

// The heading over a control's column in a table: the static text met
// going up the column from the control, over the fields of the column, each
// step no more than a row's height.
QString HeadingAbove(const QWidget* control, const std::set<const QWidget*>& fieldWidgets) {
  const QWidget* parent = control->parentWidget();
  if (parent == nullptr) return {};
  const int middle = control->geometry().center().x();
  auto isLabel = [&fieldWidgets](const QWidget* w) {
    auto* label = qobject_cast<const QLabel*>(w);
    return label != nullptr && !fieldWidgets.count(w) && !label->text().trimmed().isEmpty();
  };
  for (const QWidget* at = control;;) {
    const QRect a = at->geometry();
    const QWidget* next = nullptr;
    for (const QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (w == at || w->isHidden() || !(isLabel(w) || fieldWidgets.count(w))) continue;
      const QRect r = w->geometry();
      if (r.bottom() > a.top() + 2 || r.left() > middle || r.right() < middle) continue;
      if (next == nullptr || r.bottom() > next->geometry().bottom()) next = w;
    }
    if (next == nullptr || a.top() - next->geometry().bottom() > a.height()) return {};
    if (isLabel(next)) return static_cast<const QLabel*>(next)->text();
    at = next;
  }
}

// The field's label as the window shows it (see the head of the file).
QString ShownLabel(const FieldDesc& f, const std::set<const QWidget*>& fieldWidgets) {
  QString label;
  if (f.kind == kFieldRadio)
    for (const QWidget* p = f.control->parentWidget(); p != nullptr && label.isEmpty(); p = p->parentWidget())
      if (auto* group = qobject_cast<const QGroupBox*>(p)) label = group->title();
  if (label.isEmpty() && (f.kind == kFieldCheckBox || f.kind == kFieldRadio))
    if (auto* button = qobject_cast<const QAbstractButton*>(f.control)) label = button->text();
  if (PlainName(label).isEmpty()) label = LabelLeftOf(f.control, fieldWidgets);
  // A number heading a row of a table (a period's "1") names no field: a
  // cell of a table is named by its prompt, else by its column's heading.
  auto hasWords = [](const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
  };
  if (hasWords(PlainName(label))) return PlainName(label);
  if (FieldDisplayName(f) != f.name) return PlainName(FromCp874(FieldDisplayName(f)));
  label = HeadingAbove(f.control, fieldWidgets);
  // Named by nothing but its field name: the caller continues the field
  // before it.
  return hasWords(PlainName(label)) ? PlainName(label) : QString();
  return PlainName(label);
}

// Whatever opens modally on the way (a list a field opens as it is
// entered, a question) is closed as a user closes it: Esc, then Cancel.
class ModalCloser {
 public:
  // Called once each time a modal comes to the top; true when it acted on
  // it (the closer then leaves it this time).
  std::function<bool(QWidget*)> visit;

  ModalCloser() {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
      }
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible() || qvtest::AnswerOpeningPrompts::Answers(modal)) return;
      // The program's message boxes are the presenter's to answer.
      if (qobject_cast<CMsgBoxDlg*>(modal) != nullptr) return;
      if (modal != last_) {
        tries_ = 0;
        last_ = modal;
        if (visit && visit(modal)) return;
      }
      if (++tries_ == 1) {
        QTest::keyClick(modal, Qt::Key_Escape);
      } else if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && tries_ >= 5) {
        dialog->reject();
      } else if (tries_ >= 10) {
        modal->close();
      }
    });
    poll_.start(20);
  }

 private:
  QTimer poll_;
  QPointer<QWidget> last_;
  int tries_ = 0;
};

constexpr int kSelectListAddEntry = 53525;  // a list's Add button
constexpr unsigned kCmdItemFix = 45425;       // the stock file's repair window
constexpr unsigned kCmdSeries = 45392;        // the running numbers
constexpr int kCmdRemarks = 53518;            // a window's remarks button
constexpr unsigned kCmdCreditSale = 45026;    // the credit sales

// The form a sub-screen works on.
CDataForm* FormOfSubScreen(const CDataDlg* dlg) {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* form = qobject_cast<CDataForm*>(w); form != nullptr && OpenSubScreen(*form) == dlg) return form;
  return nullptr;
}

struct Fault {
  std::string page, anchor;
  QString label, onPage, caption;
};

class HelpAtTheField : public qvtest::MenuWindowsTest {
 protected:
  // Walks every window of the menu in the language; the faults found.
  std::vector<Fault> WalkEveryWindow(char language) {
    std::vector<Fault> faults;
    const auto pages = HelpPages(language);
    std::map<std::string, std::map<QString, QString>> anchorsOf;
    int windows = 0, fields = 0, pressed = 0;
    std::set<std::string> subScreens;
    std::set<std::string> lists;
    std::vector<unsigned> noEntry;
    ModalCloser closer;
    // What a window asks as it opens (a run's range, its confirmation):
    // each prompt's fields once, against the prompt's page.
    std::set<std::string> promptsSeen;
    lookAtPrompt = [&](CDataDlg* dlg) {
      CDataForm* owner = FormOfSubScreen(dlg);
      if (owner == nullptr) return;
      const std::string page = owner->helpPage.empty() ? "-" : owner->helpPage;
      if (!promptsSeen.insert(page + '\t' + dlg->windowTitle().toStdString()).second) return;
      subScreens.insert(page);
      CheckFields(language, *owner, dlg, dlg->windowTitle(), pages, anchorsOf, faults, fields, pressed);
    };
    for (unsigned command : FrameFactoryCommands()) {
      QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
      const auto fromTree = qvtest::OpenedFromTheReportTree().find(command);
      if ((entry == nullptr && fromTree == qvtest::OpenedFromTheReportTree().end()) || qvtest::RunsAndCloses(command))
        continue;
      SCOPED_TRACE("window " + std::to_string(command));
      QMdiSubWindow* reportWindow = nullptr;
      if (entry == nullptr && ReportTreeRow(fromTree->second, &reportWindow) == nullptr) {
        ADD_FAILURE() << "no row in the report window's tree";
        continue;
      }
      OpenWindow(entry);
      QMdiSubWindow* window = main->mdiClient()->activeSubWindow();
      // Every window of the menu opens, the same each run.
      if (window == nullptr) ADD_FAILURE() << "the window did not open";
      auto* frame = dynamic_cast<CModuleFrame*>(window);
      CDataForm* form = frame != nullptr ? frame->Form() : nullptr;
      if (form != nullptr) {
        ++windows;
        for (Qt::Key key : {Qt::Key_E, Qt::Key_A}) {
          if (form->GetMode() == 1 || form->GetMode() == 2) break;
          QTest::keyClick(main->windowHandle(), key, Qt::AltModifier);
          Settle();
        }
        if (form->GetMode() == 1 || form->GetMode() == 2) {
          CheckFields(language, *form, nullptr, window->windowTitle(), pages, anchorsOf, faults, fields, pressed);
          // The sub-screens the fields' lists add through (a customer, a
          // ship-to address, a department ...): F6, then the list's Add;
          // each list once its Add was reached. A list that adds nothing
          // here may add in another window.
          std::set<std::string> addingNothingHere;
          for (size_t i = 0; i < form->fields.size(); ++i) {
            FieldDesc* f = form->fields[i].get();
            if ((f->kind != kFieldEditButton && f->kind != kFieldEditButton2) || f->selectList == nullptr ||
                f->type == 'D' || f->editState == 0 || f->control == nullptr || !f->control->isVisible() ||
                !f->control->isEnabled() || lists.count(f->selectListText) != 0 ||
                addingNothingHere.count(f->selectListText) != 0)
              continue;
            bool added = false;
            closer.visit = [&](QWidget* modal) {
              if (auto* list = qobject_cast<CSelectListDlg*>(modal); list != nullptr && !added) {
                added = true;
                QWidget* add = list->Control(kSelectListAddEntry);
                if (add == nullptr || add->isHidden() || !add->isEnabled()) {
                  addingNothingHere.insert(f->selectListText);
                  return false;
                }
                QTimer::singleShot(0, add, [add] { QTest::mouseClick(add, Qt::LeftButton); });
                return true;
              }
              if (auto* dlg = qobject_cast<CDataDlg*>(modal)) {
                lists.insert(f->selectListText);
                subScreens.insert(form->helpPage.empty() ? "-" : form->helpPage);
                CheckFields(language, *form, dlg, dlg->windowTitle(), pages, anchorsOf, faults, fields, pressed);
              }
              return false;
            };
            QApplication::setActiveWindow(main.get());
            f->control->setFocus();
            Settle();
            if (f->control->hasFocus()) QTest::keyClick(f->control, Qt::Key_F6);
            Settle();
            closer.visit = nullptr;
            if (form->GetMode() != 1 && form->GetMode() != 2) break;
          }
          form->RecordCancel();
          Settle();
          if (command == kCmdItemFix) {
            // The counted quantity, asked as a count line typed into the
            // card grid is stored; Esc there keeps the line out.
            bool counted = false;
            closer.visit = [&](QWidget* modal) {
              auto* dlg = qobject_cast<CDataDlg*>(modal);
              if (dlg == nullptr || FormOfSubScreen(dlg) != form) return false;
              counted = true;
              subScreens.insert(form->helpPage.empty() ? "-" : form->helpPage);
              CheckFields(language, *form, dlg, dlg->windowTitle(), pages, anchorsOf, faults, fields, pressed);
              return false;
            };
            TypeCountLine(*form);
            closer.visit = nullptr;
            EXPECT_TRUE(counted) << "no counted quantity asked";
            form->RecordCancel();
            Settle();
          }
        } else {
          // A window that edits no record of its own (an inquiry, a run's
          // settings): its fields as it shows them, against its page.
          noEntry.push_back(command);
          CheckFields(language, *form, nullptr, window->windowTitle(), pages, anchorsOf, faults, fields, pressed);
        }
      }
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) w->close();
      Settle();
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      Settle();
    }
    lookAtPrompt = nullptr;
    std::cout << "Help at the field (" << language << "): " << windows << " windows, sub-screens with pages";
    for (const std::string& p : subScreens) std::cout << ' ' << p;
    std::cout << ", " << fields << " fields, "
              << pressed << " F1 pressed, " << faults.size() << " faults; windows without an entry mode:";
    for (unsigned c : noEntry) std::cout << ' ' << c;
    std::cout << '\n';
    EXPECT_GT(windows, 100);
    EXPECT_GT(fields, 500);
    return faults;
  }

  // In the inventory file, the card grid entered with its key (Ctrl+F7), a
  // row added (Ctrl+A) and a count line of a count document typed into it,
  // stored with Tab past its last cell.
  void TypeCountLine(CDataForm& form) {
    QApplication::setActiveWindow(main.get());
    QTest::keyClick(main->windowHandle(), Qt::Key_F7, Qt::ControlModifier);
    Settle();
    ASSERT_EQ(form.activeGrid, 0);
    CGridCtrl* grid = form.Grid(0)->Ctrl();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    Settle();
    // Location, document, line, date, movement code ':' (10), state,
    // factor, quantity, stock quantity and value.
    ASSERT_NO_FATAL_FAILURE(qvtest::TypeCells(grid, {"01", "TK9001", "1", "", ":", "", "", "3", "", ""}));
  }

  // The fields of a form in edit or add mode, against its page; with a
  // sub-screen, the fields on it, against the sub-screen's page.
  void CheckFields(char language, CDataForm& form, CDataDlg* subScreen, const QString& caption,
                   const std::map<std::string, std::filesystem::path>& pages,
                   std::map<std::string, std::map<QString, QString>>& anchorsOf, std::vector<Fault>& faults,
                   int& fields, int& pressed) {
    std::string page = form.helpPage;
    std::transform(page.begin(), page.end(), page.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto file = pages.find(page);
    if (file != pages.end() && !anchorsOf.count(page)) {
      const std::string html = qvtest::ReadWholeFile(file->second);
      anchorsOf[page] = PageAnchors(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    }
    const auto fieldWidgets = FieldWidgets(form);
    std::set<std::pair<std::string, QString>> seen;
    FieldDesc* toPress = nullptr;
    bool pressAtDescribed = false;
    QString continued;
    const QString continuedMark = language == 'E' ? QStringLiteral(" (continued)") : QStringLiteral(" (ต่อ)");
    for (const auto& f : form.fields) {
      if (f->kind > kFieldRadio || f->control == nullptr || f->control->isHidden() || f->IsColumn() ||
          (subScreen != nullptr && !subScreen->isAncestorOf(f->control)))
        continue;
      const std::string anchor = FieldHelpAnchor(*f);
      if (anchor.empty()) continue;
      QString label = ShownLabel(*f, fieldWidgets);
      if (label.isEmpty()) {
        label = continued.isEmpty() ? QString::fromStdString(f->name) : continued + continuedMark;
      } else {
        continued = label;
      }
      if (!seen.insert({anchor, label}).second) continue;
      ++fields;
      QString onPage = QStringLiteral("-");
      if (file != pages.end()) {
        const auto& anchors = anchorsOf[page];
        if (auto a = anchors.find(QString::fromStdString(anchor)); a != anchors.end()) onPage = a->second;
        // The key is pressed at a field the page describes, else at the
        // first that takes the focus.
        const bool focusable =
            f->control->isVisible() && f->control->isEnabled() && f->control->focusPolicy() != Qt::NoFocus;
        if (focusable && (toPress == nullptr || (!pressAtDescribed && onPage != QStringLiteral("-")))) {
          toPress = f.get();
          pressAtDescribed = onPage != QStringLiteral("-");
        }
      }
      if (onPage != label) faults.push_back({form.helpPage.empty() ? "-" : form.helpPage, anchor, label, onPage, caption});
    }
    if (toPress == nullptr) {
      // No field takes the key (a code table is entered in its grid): F1
      // where the focus is gives the page.
      QApplication::setActiveWindow(main.get());
      QWidget* focus = QApplication::focusWidget();
      if (subScreen != nullptr || file == pages.end() || focus == nullptr || !form.isAncestorOf(focus)) return;
      CloseHelpViewer();
      QTest::keyClick(focus, Qt::Key_F1);
      Settle();
      ++pressed;
      ASSERT_NE(HelpViewer(), nullptr);
      EXPECT_EQ(QString::fromStdString(HelpViewer()->Page()).toLower().toStdString(), page)
          << "F1 at " << focus->metaObject()->className();
      CloseHelpViewer();
      return;
    }
    // The real key at one field: its page, at its anchor.
    QApplication::setActiveWindow(subScreen != nullptr ? static_cast<QWidget*>(subScreen) : main.get());
    toPress->control->setFocus();
    Settle();
    if (!toPress->control->hasFocus()) return;
    // The anchor is the field's while a record is added or edited; in any
    // other mode F1 opens the page at its top.
    const bool entry = form.GetMode() == 1 || form.GetMode() == 2;
    CloseHelpViewer();
    if (subScreen != nullptr) {
      QTest::keyClick(toPress->control, Qt::Key_F1);
    } else {
      QTest::keyClick(main->windowHandle(), Qt::Key_F1);
    }
    Settle();
    ++pressed;
    ASSERT_NE(HelpViewer(), nullptr);
    EXPECT_EQ(QString::fromStdString(HelpViewer()->Page()).toLower().toStdString(), page) << "F1 at " << toPress->name;
    EXPECT_EQ(HelpViewer()->Anchor(), entry ? FieldHelpAnchor(*toPress) : std::string()) << "F1 at " << toPress->name;
    CloseHelpViewer();
  }

  // The faults of a walk off the menu's, each on a line of the failure.
  static void ExpectNoFaults(const std::vector<Fault>& faults) {
    std::ostringstream text;
    for (const Fault& f : faults)
      text << '\n' << f.page << '\t' << f.anchor << '\t' << f.label.toStdString() << '\t' << f.onPage.toStdString();
    EXPECT_TRUE(faults.empty()) << faults.size() << " fields whose help is not at the field:" << text.str();
  }

  // A window whose questions come before its run (the clearing of files,
  // the year end), opened from the menu: each question's fields against
  // its page, F1 at one of them, then the answer of a user who goes no
  // further than the questions the case names. The screens asked, in order.
  std::vector<std::string> AskedBeforeTheRun(char language, unsigned command, const std::set<std::string>& goOn,
                                             std::vector<Fault>& faults) {
    const auto pages = HelpPages(language);
    std::map<std::string, std::map<QString, QString>> anchorsOf;
    int fields = 0, pressed = 0;
    std::vector<std::string> asked;
    ModalCloser closer;
    closer.visit = [&](QWidget* modal) {
      auto* dlg = qobject_cast<CDataDlg*>(modal);
      CDataForm* form = dlg != nullptr ? FormOfSubScreen(dlg) : nullptr;
      if (form == nullptr) return false;
      const std::string screen = form->screenName;
      asked.push_back(screen);
      CheckFields(language, *form, dlg, dlg->windowTitle(), pages, anchorsOf, faults, fields, pressed);
      if (goOn.count(screen) == 0) return false;  // the closer's Esc
      QPointer<CDataDlg> question(dlg);
      QTimer::singleShot(0, [question] {
        if (question.isNull()) return;
        // A question that wants YES typed has it typed.
        if (auto* yes = question->findChild<CFieldEdit*>(QStringLiteral("ISFLD->YESBUF"))) {
          yes->setFocus();
          yes->selectAll();
          QTest::keyClicks(yes, QStringLiteral("YES"));
        }
        question->OnOK();
      });
      return true;
    };
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    if (entry == nullptr) {
      ADD_FAILURE() << "no menu entry " << command;
      return asked;
    }
    entry->trigger();
    for (int i = 0; i < 20 && !main->mdiClient()->subWindowList().isEmpty(); ++i) Settle();
    closer.visit = nullptr;
    EXPECT_TRUE(main->mdiClient()->subWindowList().isEmpty()) << "the window stays after its questions were declined";
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
    EXPECT_EQ(pressed, static_cast<int>(asked.size())) << "F1 at a field of each question";
    return asked;
  }

  // A quick add as a user reaches it: in the window of command, the
  // sub-screen that open brings up; there F6 at field (or, without a field,
  // the list that open itself brings up); on the list that opens, Add. The quick add's fields against its page, F1 at one of
  // them, then Esc back out of each. The screens seen.
  std::vector<std::string> QuickAddFromAList(char language, unsigned command,
                                             const std::function<void(CModuleFrame*)>& open, const char* field,
                                             std::vector<Fault>& faults) {
    const auto pages = HelpPages(language);
    std::map<std::string, std::map<QString, QString>> anchorsOf;
    int fields = 0, pressed = 0;
    std::vector<std::string> seen;
    // Without a field the window's own steps open the list.
    bool listed = field == nullptr, added = false;
    ModalCloser closer;
    closer.visit = [&](QWidget* modal) {
      if (auto* list = qobject_cast<CSelectListDlg*>(modal)) {
        if (added) return false;
        added = true;
        seen.push_back("list");
        QWidget* add = list->Control(kSelectListAddEntry);
        if (add == nullptr || add->isHidden() || !add->isEnabled()) return false;
        QTimer::singleShot(0, add, [add] { QTest::mouseClick(add, Qt::LeftButton); });
        return true;
      }
      auto* dlg = qobject_cast<CDataDlg*>(modal);
      CDataForm* form = dlg != nullptr ? FormOfSubScreen(dlg) : nullptr;
      if (form == nullptr) return false;
      seen.push_back(form->screenName);
      if (!listed) {
        listed = true;
        auto* edit = dlg->findChild<CFieldEdit*>(QString::fromLatin1(field));
        if (edit == nullptr) return false;
        QPointer<CFieldEdit> at(edit);
        QTimer::singleShot(0, [at] {
          if (at.isNull()) return;
          at->setFocus();
          QTest::keyClick(at, Qt::Key_F6);
        });
        return true;
      }
      if (added && seen.size() >= 2 && seen[seen.size() - 2] == "list")
        CheckFields(language, *form, dlg, dlg->windowTitle(), pages, anchorsOf, faults, fields, pressed);
      return false;
    };
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    if (entry == nullptr) {
      ADD_FAILURE() << "no menu entry " << command;
      return seen;
    }
    OpenWindow(entry);
    auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
    if (frame == nullptr) {
      ADD_FAILURE() << "the window did not open";
      return seen;
    }
    open(frame);
    Settle();
    closer.visit = nullptr;
    EXPECT_EQ(pressed, 1) << "F1 at a field of the quick add";
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) w->close();
    Settle();
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
    return seen;
  }

  // The clearing of files and the year end, each declined at its last
  // question: every question was asked and is on its page, and the tables
  // the runs would change are as they were.
  void QuestionsBeforeTheRuns(char language) {
    const char* const tables[] = {"ARMAS", "APMAS", "STMAS", "GLACC", "ARTRN", "GLJNL", "STCRD", "ISPRD"};
    auto files = [&] {
      std::map<std::string, std::string> bytes;
      for (const auto& f : std::filesystem::directory_iterator(install.data())) {
        std::string name = f.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        for (const char* t : tables)
          if (name == std::string(t) + ".DBF") bytes[name] = qvtest::ReadWholeFile(f.path());
      }
      return bytes;
    };
    const auto before = files();
    ASSERT_EQ(before.size(), std::size(tables));
    const struct {
      unsigned command;
      std::set<std::string> goOn;
      std::vector<std::string> asked;
      std::map<int, int> answers;  // the boxes on the way
    } cases[] = {
        {kCmdZap, {"ISZAP.G"}, {"ISZAP.G", "ISZAPYES.G"}, {}},
        {kCmdYearEnd, {}, {"ISYES.G"}, {}},
        // YES typed and the ledger rebuilt first (1303): the new year's
        // periods are asked on the run's copy of the company, and declined.
        {kCmdYearEnd, {"ISYES.G"}, {"ISYES.G", "ISPERIOD.G"}, {{kMsgRebuildBeforeClosing, kButtonOk}}},
    };
    std::vector<Fault> faults;
    for (const auto& c : cases) {
      SCOPED_TRACE("window " + std::to_string(c.command));
      for (const auto& [number, answer] : c.answers) boxes.answers[number] = answer;
      EXPECT_EQ(AskedBeforeTheRun(language, c.command, c.goOn, faults), c.asked);
      for (const auto& [number, answer] : c.answers) boxes.answers.erase(number);
    }
    EXPECT_TRUE(files() == before) << "a declined run changed the company's tables";
    ExpectNoFaults(faults);
  }

  // The quick adds a field's list opens.
  void QuickAdds(char language) {
    std::vector<Fault> faults;
    // A department, from F6 at the department of the sales invoices'
    // running-number series: the row found with the arrow keys, Alt+E
    // edits it.
    const auto series = [this](CModuleFrame* frame) {
      DATA4* rows = frame->Form()->currentTable;
      QApplication::setActiveWindow(main.get());
      for (int i = 0; i < 80 && FieldBytes(d4field(rows, "DOCTYP")) != "IV"; ++i) {
        if (QWidget* at = QApplication::focusWidget()) QTest::keyClick(at, Qt::Key_Down);
        Settle();
      }
      QTest::keyClick(main->windowHandle(), Qt::Key_E, Qt::AltModifier);
    };
    EXPECT_EQ(QuickAddFromAList(language, kCmdSeries, series, "DEPCOD", faults),
              (std::vector<std::string>{"ISRUN.G", "list", "ISDEPADD.SCN", "ISRUN.G"}));
    // A standard note, from F6 at a line of an item's remarks.
    const auto remarks = [](CModuleFrame* frame) {
      if (QToolButton* button = frame->ToolBar()->Button(kCmdRemarks)) QTest::mouseClick(button, Qt::LeftButton);
    };
    EXPECT_EQ(QuickAddFromAList(language, kCmdItemFix, remarks, "ISFLD->TXT1", faults),
              (std::vector<std::string>{"ISREMARK.G", "list", "ISNOTEAD.SCN", "ISREMARK.G"}));
    // A stock item, from F6 at the item of a new credit sale's first line:
    // Alt+A, the customer typed, the header saved into its lines.
    const auto saleLine = [this](CModuleFrame* frame) {
      CDataForm* form = frame->Form();
      QApplication::setActiveWindow(main.get());
      QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::AltModifier);
      Settle();
      FieldDesc* customer = form->FindField("CUSCOD");
      ASSERT_NE(customer, nullptr);
      customer->control->setFocus();
      QTest::keyClicks(customer->control, QStringLiteral("C0001"));
      QTest::keyClick(customer->control, Qt::Key_Tab);
      Settle();
      form->RunCommand(kCmdSaveResume);
      Settle();
      FormGrid* lines = form->Grid(form->activeGrid);
      ASSERT_NE(lines, nullptr);
      QWidget* cell = lines->Ctrl()->EditorWindow();
      ASSERT_NE(cell, nullptr) << "no line being typed";
      QTest::keyClick(cell, Qt::Key_F6);
      Settle();
      form->RecordCancel();
      Settle();
    };
    EXPECT_EQ(QuickAddFromAList(language, kCmdCreditSale, saleLine, nullptr, faults),
              (std::vector<std::string>{"list", "STMASADD.SCN"}));
    ExpectNoFaults(faults);
  }

  // Every fault in the failure, and in the list file when one is asked for.
  void Report(char language, const std::vector<Fault>& faults) {
    const std::string lang = language == 'E' ? "ENG" : "THAI";
    std::vector<std::string> lines;
    for (const Fault& f : faults) {
      const QString line = QString::fromStdString(lang + '\t' + f.page + '\t' + f.anchor + '\t') + f.label +
                           QLatin1Char('\t') + f.onPage + QLatin1Char('\t') + f.caption;
      lines.push_back(line.toStdString());
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (const char* list = std::getenv("QV_HELP_FIELDS_LIST"); list != nullptr && *list != '\0') {
      std::vector<std::string> all;
      {
        std::ifstream in(list);
        for (std::string l; std::getline(in, l);)
          if (l.rfind(lang + '\t', 0) != 0 && !l.empty()) all.push_back(l);
      }
      all.insert(all.end(), lines.begin(), lines.end());
      // By page, then language and anchor.
      auto key = [](const std::string& l) {
        std::istringstream in(l);
        std::string language, page, rest;
        std::getline(in, language, '\t');
        std::getline(in, page, '\t');
        std::getline(in, rest);
        return std::make_tuple(page, language, rest);
      };
      std::sort(all.begin(), all.end(), [&key](const std::string& a, const std::string& b) { return key(a) < key(b); });
      std::ofstream out(list, std::ios::trunc);
      for (const std::string& l : all) out << l << '\n';
    }
    std::ostringstream text;
    for (const std::string& l : lines) text << '\n' << l;
    EXPECT_TRUE(lines.empty()) << lines.size() << " fields whose help is not at the field "
                               << "(language, page, anchor, label shown, name on page, window):" << text.str();
  }
};

// A code table is entered in its grid: F1 in the cell being edited opens
// the table's page (a cell is no field of the form: no anchor).
TEST_F(HelpAtTheField, F1InAGridCellOpensTheWindowsPage) {
  UseDemoCompany();
  UseLanguage('T');
  QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(CodeTypes().front().command));
  ASSERT_NE(entry, nullptr);
  OpenWindow(entry);
  auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->Form();
  QTest::keyClick(main->windowHandle(), Qt::Key_E, Qt::AltModifier);
  Settle();
  QApplication::setActiveWindow(main.get());
  QPointer<QWidget> cell = QApplication::focusWidget();
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(qobject_cast<CGridCtrl*>(cell->parentWidget()), nullptr) << cell->metaObject()->className();
  CloseHelpViewer();
  QTest::keyClick(cell, Qt::Key_F1);
  Settle();
  EXPECT_TRUE(HelpViewer()->isVisible());
  EXPECT_EQ(HelpViewer()->Page(), form->helpPage);
  EXPECT_EQ(HelpViewer()->Anchor(), "");
  CloseHelpViewer();
  // The cell's editor ends as the help window takes the focus.
  if (!cell.isNull()) QTest::keyClick(cell, Qt::Key_Escape);
  Settle();
  form->RecordCancel();
  Settle();
}

TEST_F(HelpAtTheField, EveryFieldInThaiHasItsNameOnItsPage) {
  UseDemoCompany();
  UseLanguage('T');
  Report('T', WalkEveryWindow('T'));
}

TEST_F(HelpAtTheField, EveryFieldInEnglishHasItsNameOnItsPage) {
  UseDemoCompany();
  UseLanguage('E');
  Report('E', WalkEveryWindow('E'));
}

// The clearing of files and the year end are not walked with the other
// windows (their questions would be confirmed): here they are asked and
// declined.
TEST_F(HelpAtTheField, TheQuestionsBeforeTheClearingAndTheYearEndInThai) {
  UseDemoCompany();
  UseLanguage('T');
  QuestionsBeforeTheRuns('T');
}

TEST_F(HelpAtTheField, TheQuestionsBeforeTheClearingAndTheYearEndInEnglish) {
  UseDemoCompany();
  UseLanguage('E');
  QuestionsBeforeTheRuns('E');
}

TEST_F(HelpAtTheField, TheQuickAddFromAListInThai) {
  UseDemoCompany();
  UseLanguage('T');
  QuickAdds('T');
}

TEST_F(HelpAtTheField, TheQuickAddFromAListInEnglish) {
  UseDemoCompany();
  UseLanguage('E');
  QuickAdds('E');
}

}  // namespace
