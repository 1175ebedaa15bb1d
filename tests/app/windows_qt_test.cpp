// A census of every window: each window a module registered is opened as a
// user opens it, through its menu command in a main window of 1024 x 768, in
// Thai and in English; the user report generator, which the menu does not
// list, through Enter on its row in the report window's tree. Each is titled
// by its menu entry (or its row) on its window and in the Window menu,
// opens inside the area on a layout of its own whose labels
// and fields are at least a line of text high, shows no replacement
// character and no field name for a label, its toolbar shows each command's
// own picture, and F1 sent to the main window opens the screen's own help
// page, at the field being edited. The sub-screens its toolbar opens are
// opened too and closed again, and so is every dialog a module registered
// for a menu command. In English no title, label, button, page
// tab, tool tip, menu entry or column heading of a window or of those
// sub-screens shows a Thai word; in Thai none is in English words only.
// Each window is measured at 1024 x 768 and again at 1280 x 800: no label,
// field or page over another, every toolbar button inside the window (or,
// one every window shares, in its "more" menu where the toolbar is
// narrower than its buttons), no text wider than its control nor, where it
// wraps its words, taller, every heading and cell of every grid whole as it
// is drawn (in its font, inside its lines, frame and margins), on every
// page of the window and in the sub-screens and dialogs the walk opens, no
// field name for a label or a heading, room for two rows in each grid, a
// scroll bar where the form is larger than the window, and the form shown
// from its top left corner with its first field in view; as the window
// opens and again maximised. At the main window's default size (maximised
// over the screen) each opens unscrolled with its first field in view and
// its toolbar within reach. In English the status bar names the
// module in English. A failure names the window and the rule.
//
// With QV_WINDOW_PICTURES set to a folder, each run saves the pictures of
// docs/ there: settings, a code table and module windows in Thai, module
// windows in English.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QFontMetrics>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_company.h"
#include "app/menu_windows.h"
#include "app/startup.h"
#include "base/cp874literal.h"
#include "data/company.h"
#include "data/periods.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "forms/callbacks.h"
#include "forms/codetable.h"
#include "forms/codetable_qt.h"
#include "forms/custcheck.h"
#include "forms/mastercheck.h"
#include "forms/framekeys.h"
#include "forms/moduleframe_qt.h"
#include "forms/remarks_qt.h"
#include "forms/sharedlists.h"
#include "grid/findbox_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/flatcombo_qt.h"
#include "grid/masterlists_qt.h"
#include "grid/selectlist_qt.h"
#include "ledger/glacc.h"
#include "ledger/bank_qt.h"
#include "ledger/chequepass_qt.h"
#include "ledger/glacc.h"
#include "ledger/famasform_qt.h"
#include "ledger/glaccform_qt.h"
#include "ledger/glbalforms_qt.h"
#include "ledger/taxregisters_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/linklabel_qt.h"
#include "forms/subscreen_qt.h"
#include "qvtable_scuser.h"
#include "report/menutree_qt.h"
#include "report/reporttree.h"
#include "report/repframe_qt.h"
#include "report/reportwindow.h"
#include "report/userreports.h"
#include "report/selectprinter_qt.h"
#include "setup/codetypes.h"
#include "setup/frame_fixture.h"
#include "setup/gltplsl_qt.h"
#include "setup/isrun_qt.h"
#include "setup/isset_qt.h"
#include "setup/istab_qt.h"
#include "shell/helpviewer_qt.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/pagetab_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "shell/toolbar_qt.h"
#include "shell/uitext_qt.h"
#include "tools/qvdemo/demo.h"
#include "maintenance/xfer_qt.h"
#include "support/modalboxes_qt.h"
#include "support/qvdemo_company.h"
#include "support/shards.h"

namespace {

using qvtest::OpenedFromTheReportTree;
using qvtest::RunsAndCloses;

// Every window a module registered: the launcher's factories, as the
// program's start-up installs them.
std::vector<unsigned> RegisteredWindows() { return FrameFactoryCommands(); }

// Windows whose own layouts and help at the field have not landed yet: their
// module's work still to do, named here so that it is not forgotten. They
// are visited for their title, Window menu entry, toolbar and help page;
// their contents are checked once they leave this list.
const std::map<unsigned, const char*>& ContentsToCome() {
  static const std::map<unsigned, const char*> windows = {
  };
  return windows;
}

// The windows of the chart and the set-up the census must find at least.
std::vector<unsigned> KnownWindows() {
  std::vector<unsigned> commands = {45053, 45377, 45378, 45394, 45374, 45372, 45376, 45382, 45381, 45383,
                                    45388, 45051, 45373, 45375, 45393, 45380, 45387, 45384, 45392,
                                    // the tax registers, the balance windows and the fixed assets
                                    45438, 45439, 45440, 45050, 45060, 45052, 45056,
                                    // the user report generator, from the report window
                                    static_cast<unsigned>(kCmdUserReportGenerator)};
  for (const CodeTypeInfo& t : CodeTypes()) commands.push_back(t.command);
  return commands;
}

// The tables a template reads through "ALIAS->FIELD" that it does not open
// itself (no "File", "Alias" or "Clone From" names them): the report writer
// finds them among the tables of the program that prints it, or stops with
// 9112. Upper case.
std::set<std::string> TablesReadButNotOpened(const std::string& text) {
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::set<std::string> opened, read;
  static const std::regex kEntry(R"(^[ \t]*(File|Alias|Clone From)[ \t]*=[ \t]*\*?([A-Za-z0-9_]+))",
                                 std::regex::icase | std::regex::multiline);
  for (std::sregex_iterator it(text.begin(), text.end(), kEntry), end; it != end; ++it) opened.insert(upper((*it)[2]));
  static const std::regex kRead(R"(([A-Za-z_][A-Za-z0-9_]*)[ \t]*->)");
  for (std::sregex_iterator it(text.begin(), text.end(), kRead), end; it != end; ++it) {
    const std::string alias = upper((*it)[1]);
    if (opened.count(alias) == 0) read.insert(alias);
  }
  return read;
}

// The shipped template a print directive "( kind, a, b ... )" prints or
// copies: the third word of a form print ("X, n, shipped"), else the
// second; empty for a named file of the data folder ("p").
std::string ShippedTemplateOf(const std::string& directive) {
  const size_t open = directive.find('('), close = directive.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  const std::string inside = directive.substr(open + 1, close - open - 1);
  static const std::regex kWord("[^ ,]+");
  std::vector<std::string> words;
  for (std::sregex_iterator it(inside.begin(), inside.end(), kWord), end; it != end; ++it) words.push_back(it->str());
  if (words.size() < 2 || words[0] == "p") return {};
  if (words[0] == "X") return words.size() >= 3 ? words[2] : std::string();
  return words[1];
}

// The text a widget shows.
QString ShownText(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  return {};
}

bool HasThaiLetter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F; });
}

// The words a window shows of its own: its title, its labels and buttons
// that show no field's value, its page tabs, its tips and its grids'
// headings; where each is, with its text. Table data are no part of it.
std::vector<std::pair<QString, QString>> OwnWords(QWidget* window, CDataForm* form) {
  std::vector<std::pair<QString, QString>> words;
  words.emplace_back(QStringLiteral("title"), window->windowTitle());
  std::set<const QWidget*> values;
  if (form != nullptr)
    for (const auto& f : form->fields) values.insert(f->control);
  auto* dlg = qobject_cast<CDataDlg*>(window);
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    if (auto* tabs = qobject_cast<CPageTabCtrl*>(w))
      for (int i = 0; i < tabs->GetItemCount(); ++i) words.emplace_back(QStringLiteral("tab"), tabs->GetItemText(i));
    if (auto* grid = qobject_cast<CGridCtrl*>(w))
      for (int row = 0; row < grid->GetFixedRowCount(); ++row)
        for (int col = 0; col < grid->GetColumnCount(); ++col)
          words.emplace_back(QStringLiteral("heading"), FromCp874(grid->GetItemText(row, col)));
    if (values.count(w) || qobject_cast<QLineEdit*>(w) != nullptr) continue;
    if (dlg != nullptr && dlg->FieldOf(w) != nullptr) continue;
    if (qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QAbstractButton*>(w) != nullptr)
      words.emplace_back(QString::fromLatin1(w->metaObject()->className()), ShownText(w));
    if (!w->toolTip().isEmpty()) words.emplace_back(QStringLiteral("tip"), w->toolTip());
  }
  return words;
}

// In English, no word of a window's own is Thai. The company's Thai name
// (system information shows it beside the English one) is data.
std::vector<QString> ThaiWordsInEnglish(QWidget* window, CDataForm* form) {
  std::vector<QString> found;
  const QString companyName = FromCp874(Company().thaiName).trimmed();
  for (const auto& [where, text] : OwnWords(window, form))
    if (HasThaiLetter(text) && (companyName.isEmpty() || text.trimmed() != companyName))
      found.push_back(where + " '" + text + "'");
  return found;
}

// Words the Thai set keeps in English on purpose: names of things a Thai
// accountant knows by their English name and file and program names.
bool KeptInEnglish(const QString& word) {
  static const QSet<QString> kept = {
      // the report preview's status panes, "Row:%s" and "Col:%s", are the
      // program's own in both languages
      QStringLiteral("Row"), QStringLiteral("Col"),
  };
  return kept.contains(word);
}

// A text in English words only: no Thai letter and a word of three letters
// or more with small letters in it ("Cancel", "Customer"). Codes, numbers,
// field names and short marks ("VAT", "PO", "A/C", "ACCNAM", "OK") are not.
bool EnglishOnly(const QString& text) {
  if (HasThaiLetter(text)) return false;
  static const QRegularExpression word(QStringLiteral("[A-Za-z]*[a-z][A-Za-z]*"));
  QString plain = text;
  plain.remove(QLatin1Char('&'));
  // Folders and file names are the installation's, in any language.
  static const QRegularExpression path(QStringLiteral("\\S*[/\\\\]\\S*"));
  plain.remove(path);
  for (auto it = word.globalMatch(plain); it.hasNext();) {
    const QString w = it.next().captured();
    if (w.size() >= 3 && !KeptInEnglish(w)) return true;
  }
  return false;
}

const char* RuleOfLanguage(char language) {
  return language == 'E' ? "no Thai words in English: " : "no English-only words in Thai: ";
}

// In Thai, no word of a window's own is English only where the Thai set
// has a text of its own.
std::vector<QString> EnglishWordsInThai(QWidget* window, CDataForm* form) {
  std::vector<QString> found;
  for (const auto& [where, text] : OwnWords(window, form))
    if (EnglishOnly(text)) found.push_back(where + " '" + text + "'");
  return found;
}

// The words of a window in the wrong language for the walk.
std::vector<QString> WrongLanguageWords(char language, QWidget* window, CDataForm* form) {
  return language == 'E' ? ThaiWordsInEnglish(window, form) : EnglishWordsInThai(window, form);
}

// Inside a list or grid that scrolls its own contents, below the form
// (the form's own pane, which scrolls the whole form, is no such list).
bool InsideScrollArea(const QWidget* w, const QWidget* pane, const QWidget* form) {
  for (const QWidget* p = w->parentWidget(); p != nullptr && p != pane && p != form; p = p->parentWidget())
    if (qobject_cast<const QAbstractScrollArea*>(p) != nullptr) return true;
  return false;
}

// A field's name where words belong: "ARRCPCQ->CHQNUM", or the bare name
// of a field or column of the window ("CHQSTAT").
bool IsFieldName(const QString& text, const std::set<QString>& names) {
  static const QRegularExpression qualified(QStringLiteral("\\b[A-Z][A-Z0-9_]*->[A-Z][A-Z0-9_]*\\b"));
  const QString t = text.trimmed();
  return qualified.match(t).hasMatch() || (t.size() >= 3 && names.count(t) != 0);
}

// The names of a form's fields and of its grids' columns, with and
// without their table.
std::set<QString> FieldNamesOf(const CDataForm* form) {
  std::set<QString> names;
  for (const auto* list : {&form->fields, &form->columns})
    for (const auto& f : *list) {
      const QString name = QString::fromStdString(f->name);
      names.insert(name);
      if (name.contains(QStringLiteral("->"))) names.insert(name.section(QStringLiteral("->"), 1));
    }
  return names;
}

// The room a line edit gives its text: its width less its frame and the
// edit's own margins.
int TextRoom(const QLineEdit* edit) {
  const QMargins margins = edit->textMargins();
  const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
  return edit->contentsRect().width() - margins.left() - margins.right() - 2 * frame - 4;
}

struct LayoutFault {
  std::string rule;  // "overlap", "toolbar", "cut", "field name", "rows", "screen", "scrolled"
  std::string what;
};

// The texts a grid draws, as its cells give them to the surface they draw
// on: each with the room the cell leaves it and the font it is drawn in.
class DrawnTexts : public CellDC {
 public:
  struct Drawn {
    std::string text;
    GridRect room;
    unsigned format;
    std::optional<LOGFONT> font;
  };
  void FillRect(const GridRect&, COLORREF) override {}
  void FillHatch(const GridRect&, COLORREF) override {}
  void Line(int, int, int, int, COLORREF) override {}
  void Text(const std::string& text, const GridRect& r, unsigned format, COLORREF, const LOGFONT* font) override {
    drawn.push_back({text, r, format, font != nullptr ? std::optional<LOGFONT>(*font) : std::nullopt});
  }
  GridSize TextExtent(const std::string&, const LOGFONT*) override { return {}; }
  void DrawImage(const GridImageList&, int, int, int) override {}
  std::vector<Drawn> drawn;
};

// A static that wraps its words, measured in its font: no more lines than
// it has room for, no word wider than it.
void MeasureWrappedText(QLabel* label, const std::string& which, std::vector<LayoutFault>* faults) {
  if (!label->wordWrap() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) return;
  const QString text = label->text().trimmed();
  if (text.isEmpty()) return;
  const QRect room =
      label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
  const QRect needs = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000),
                                                       Qt::TextWordWrap | int(label->alignment()), text);
  // The lines it takes against the lines it has room for (one at least: a
  // line's leading may lie outside a static a line high).
  const int line = std::max(1, label->fontMetrics().lineSpacing());
  const int lines = (needs.height() + line / 2) / line;
  const int fit = std::max(1, (room.height() + line / 4) / line);
  if (lines > fit || needs.width() > room.width())
    faults->push_back({"cut", which + " '" + text.toStdString() + "' needs " + std::to_string(lines) + " lines " +
                                  std::to_string(needs.width()) + " wide, has room for " + std::to_string(fit) +
                                  " lines " + std::to_string(room.width()) + " wide"});
}

// Every heading and every cell a grid shows, measured in the font it is
// drawn in against the room its cell leaves inside its lines, frame and
// margins: none cut.
void MeasureGridTexts(CGridCtrl* grid, const std::string& which, std::vector<LayoutFault>* faults) {
  DrawnTexts surface;
  const GridRect client = grid->GetClientRect();
  grid->OnDraw(&surface, client);
  std::set<std::string> told;
  for (const DrawnTexts::Drawn& d : surface.drawn) {
    // The blanks on the side the text is aligned away from take no room:
    // a code's stored blanks after it, an amount's before it.
    QString text = EditTextToQString(d.text);
    if (text.trimmed().isEmpty()) continue;
    const bool right = (d.format & DT_RIGHT) != 0 && (d.format & DT_CENTER) == 0;
    const bool centre = (d.format & DT_CENTER) != 0;
    while ((!right || centre) && text.endsWith(QLatin1Char(' '))) text.chop(1);
    while ((right || centre) && text.startsWith(QLatin1Char(' '))) text.remove(0, 1);
    const QFont font = QFontFromLogFont(d.font ? &*d.font : nullptr, grid->font());
    const int wide = QFontMetrics(font).horizontalAdvance(text);
    const int room = d.room.Width();
    if (wide <= room) continue;
    const std::string what = which + " '" + text.trimmed().toStdString() + "' needs " + std::to_string(wide) +
                             " of " + std::to_string(room);
    if (told.insert(what).second) faults->push_back({"cut", what});
  }
}

// The record and browse buttons every window shares: a narrow toolbar may
// send them to its "more" menu; Save, Print and the window's own commands
// stay in its row.
bool SharedButton(int command) {
  static const std::set<int> shared = {kCmdAdd,  kCmdEdit,     kCmdDelete, kCmdCancel,     kCmdFirst,
                                       kCmdPrevious, kCmdNext, kCmdLast,   kCmdBrowseList, kCmdChangeCode,
                                       53513,    kCmdFindKey};
  return shared.count(command) != 0;
}

// A toolbar's buttons each shown whole inside the window, or, a shared one,
// in the menu of the "more" button shown there.
std::vector<std::string> ToolbarFaults(QWidget* window, CModuleToolBar* bar) {
  std::vector<std::string> faults;
  auto reachable = [window, bar](const QWidget* button) {
    const QRect at(button->mapTo(window, QPoint(0, 0)), button->size());
    return button->isVisibleTo(window) && window->rect().contains(at) &&
           QRect(QPoint(0, 0), bar->size()).contains(QRect(button->mapTo(bar, QPoint(0, 0)), button->size()));
  };
  const std::vector<int> moved = bar->OverflowedCommands();
  if (!moved.empty() && (bar->MoreButton() == nullptr || !reachable(bar->MoreButton())))
    faults.push_back("the \"more\" button out of reach");
  for (QAction* a : bar->actions()) {
    const int command = a->data().toInt();
    QToolButton* button = bar->Button(command);
    if (a->isSeparator() || command == 0 || button == nullptr) continue;
    const std::string name = std::to_string(command) + " '" +
                             (a->text().isEmpty() ? a->toolTip() : a->text()).toStdString() + "'";
    if (std::find(moved.begin(), moved.end(), command) != moved.end()) {
      if (!SharedButton(command)) faults.push_back("button " + name + " sent to the \"more\" menu");
      continue;
    }
    if (!a->isVisible()) continue;
    if (!reachable(button)) faults.push_back("button " + name + " out of reach");
  }
  return faults;
}

// What a user sees of a window, measured: no label, field or page over
// another; every toolbar button shown inside the window; no text wider
// than the control that shows it (measured with the control's font); no
// field's name for a label or a column heading; each grid of the window
// at least two rows high; a form larger than the window shows it with a
// scroll bar to reach the rest.
std::vector<LayoutFault> MeasureWindow(QMdiSubWindow* window, CModuleFrame* frame, CDataForm* form) {
  std::vector<LayoutFault> faults;
  QWidget* pane = window->widget();
  if (pane == nullptr) return faults;
  auto placed = [pane](const QWidget* w) { return QRect(w->mapTo(pane, QPoint(0, 0)), w->size()); };
  auto inGrid = [pane, form](const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p != nullptr && p != pane && p != form; p = p->parentWidget())
      if (qobject_cast<const CGridCtrl*>(p) != nullptr || qobject_cast<const QAbstractScrollArea*>(p) != nullptr)
        return true;
    return false;
  };
  auto describe = [](const QWidget* w) {
    return std::string(w->metaObject()->className()) + " '" + ShownText(w).toStdString() + "' (" +
           w->objectName().toStdString() + ")";
  };
  // The window's own fields: while a question is up, the form holds its
  // dialog's fields too.
  std::set<const QWidget*> fieldControls;
  for (const auto& f : form->fields)
    for (const QWidget* w : {f->control, static_cast<QWidget*>(f->button), static_cast<QWidget*>(f->linkButton)})
      if (w != nullptr && pane->isAncestorOf(w)) fieldControls.insert(w);

  // The page tabs and the labels, each against the others and the fields
  // (fields against fields and labels are measured with the contents).
  std::vector<std::pair<const QWidget*, std::string>> shown;
  if (CPageTabCtrl* tabs = form->TabControl(); tabs != nullptr && tabs->isVisibleTo(pane))
    shown.emplace_back(tabs, "the page tabs");
  const size_t labelsFrom = shown.size();
  for (const QLabel* label : pane->findChildren<QLabel*>())
    if (label->isVisibleTo(pane) && !label->text().trimmed().isEmpty() && !fieldControls.count(label) && !inGrid(label))
      shown.emplace_back(label, describe(label));
  const size_t fieldsFrom = shown.size();
  for (const QWidget* w : fieldControls)
    if (w->isVisibleTo(pane) && !inGrid(w)) shown.emplace_back(w, describe(w));
  for (size_t i = 0; i < fieldsFrom; ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const QWidget* a = shown[i].first;
      const QWidget* b = shown[j].first;
      if (i >= labelsFrom && j >= fieldsFrom) continue;  // label and field: measured with the contents
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      if (placed(a).intersects(placed(b))) faults.push_back({"overlap", shown[i].second + " over " + shown[j].second});
    }

  // Every button of the toolbar shown, inside the window, or given way to
  // the "more" menu when it is one every window shares.
  if (CModuleToolBar* bar = frame->ToolBar()) {
    for (const std::string& fault : ToolbarFaults(window, bar)) faults.push_back({"toolbar", fault});
  }

  // Text no wider than its control.
  const std::set<QString> names = FieldNamesOf(form);
  auto measureTexts = [&] {
  for (QWidget* w : pane->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(pane) || inGrid(w)) continue;
    const QString text = ShownText(w).trimmed();
    if (text.isEmpty()) continue;
    const int wide = w->fontMetrics().horizontalAdvance(text);
    int room = -1;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      // A field's value may be wider than its label where it shows its
      // start with "…" and the whole in its tip; a label's own words never.
      if (qobject_cast<CValueLabel*>(w) != nullptr && fieldControls.count(w) != 0 && static_cast<CValueLabel*>(w)->Elided())
        continue;
      if (!label->wordWrap() && label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text()))
        room = label->contentsRect().width() - 2 * label->margin() - 2 * std::max(0, label->indent());
      MeasureWrappedText(label, describe(w), &faults);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      room = TextRoom(edit);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w); button != nullptr && button->isCheckable() &&
                                                                  qobject_cast<QToolButton*>(w) == nullptr) {
      if (button->sizeHint().width() > button->width() + 1) room = wide - 1;
    }
    if (room >= 0 && wide > room)
      faults.push_back({"cut", describe(w) + " needs " + std::to_string(wide) + " of " + std::to_string(room)});
    if (qobject_cast<QLabel*>(w) != nullptr && !fieldControls.count(w) && IsFieldName(text, names))
      faults.push_back({"field name", describe(w)});
  }
  // Every grid the window shows, its headings and its cells.
  int gridNumber = 0;
  for (CGridCtrl* grid : pane->findChildren<CGridCtrl*>())
    if (grid->isVisibleTo(pane)) MeasureGridTexts(grid, "grid " + std::to_string(gridNumber++), &faults);
  };
  measureTexts();

  // The form larger than the part of the window that shows it: a scroll
  // bar for each way it is larger.
  QAbstractScrollArea* scroller = nullptr;
  for (QWidget* p = form->parentWidget(); p != nullptr && p != pane && scroller == nullptr; p = p->parentWidget())
    scroller = qobject_cast<QAbstractScrollArea*>(p);
  const QSize showing = scroller != nullptr ? scroller->viewport()->size() : pane->size();
  const bool across = scroller != nullptr && scroller->horizontalScrollBar()->isVisible();
  const bool down = scroller != nullptr && scroller->verticalScrollBar()->isVisible();
  if ((form->width() > showing.width() && !across) || (form->height() > showing.height() && !down))
    faults.push_back({"screen", "the form is " + std::to_string(form->width()) + "x" + std::to_string(form->height()) +
                                    ", the window shows " + std::to_string(showing.width()) + "x" +
                                    std::to_string(showing.height()) + " without a scroll bar"});
  // Unscrolled, its top left corner and its first field in view.
  if (scroller != nullptr) {
    const QScrollBar* h = scroller->horizontalScrollBar();
    const QScrollBar* v = scroller->verticalScrollBar();
    if (h->value() != h->minimum() || v->value() != v->minimum())
      faults.push_back({"scrolled", "the form shows from " + std::to_string(h->value() - h->minimum()) + "," +
                                        std::to_string(v->value() - v->minimum()) + ", not its top left corner"});
    for (const auto& f : form->fields) {
      const QWidget* first = f->control;
      if (first == nullptr || !pane->isAncestorOf(first) || !first->isVisibleTo(pane) || inGrid(first)) continue;
      const QRect at(first->mapTo(scroller->viewport(), QPoint(0, 0)), first->size());
      // Its start at least: a field wider than the window shows the rest when scrolled.
      const QRect view = scroller->viewport()->rect();
      if (!view.contains(at.topLeft()) || !view.contains(QPoint(at.left(), at.bottom())))
        faults.push_back({"scrolled", "the first field " + f->name + " is out of view"});
      break;
    }
  }

  // The grids: headings that are words, and room for two rows.
  for (int i = 0; i < form->gridCount; ++i) {
    FormGrid* grid = form->Grid(i);
    CGridCtrl* ctrl = grid != nullptr ? grid->Ctrl() : nullptr;
    if (ctrl == nullptr || !ctrl->isVisibleTo(pane)) continue;
    const std::string which = "grid " + std::to_string(i);
    for (int row = 0; row < ctrl->GetFixedRowCount(); ++row)
      for (int col = 0; col < ctrl->GetColumnCount(); ++col) {
        const QString heading = FromCp874(ctrl->GetItemText(row, col)).trimmed();
        if (heading.isEmpty() || ctrl->GetColumnWidth(col) <= 0) continue;
        if (IsFieldName(heading, names)) faults.push_back({"field name", which + " heading '" + heading.toStdString() + "'"});
      }
    const CGridDefaultCell* cell = ctrl->GetDefaultCell(false, false);
    const int rowHeight = cell != nullptr && cell->GetHeight() > 0 ? cell->GetHeight() : 1;
    const int rows = (ctrl->height() - ctrl->GetFixedRowHeight() -
                      (ctrl->IsHorzBarShown() ? ctrl->ScrollBarHeight() : 0)) / rowHeight;
    if (rows < 2) faults.push_back({"rows", which + " shows " + std::to_string(rows) + " rows"});
  }

  // Each other page of the form, chosen with a click on its tab, measured
  // too; then the page the window showed again.
  if (CPageTabCtrl* tabs = form->TabControl(); tabs != nullptr && tabs->isVisibleTo(pane)) {
    const int shown = tabs->GetCurSel();
    auto choose = [tabs](int page) {
      QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->GetItemRect(page).center());
      QApplication::processEvents();
    };
    for (int page = 0; page < tabs->GetItemCount(); ++page) {
      if (page == shown || tabs->IsTabDisabled(page)) continue;
      choose(page);
      if (tabs->GetCurSel() != page) continue;
      const size_t from = faults.size();
      measureTexts();
      for (size_t i = from; i < faults.size(); ++i)
        faults[i].what = "page '" + tabs->GetItemText(page).toStdString() + "': " + faults[i].what;
    }
    if (shown >= 0 && tabs->GetCurSel() != shown) choose(shown);
  }
  // A fault seen on several pages is told once.
  std::vector<LayoutFault> once;
  std::set<std::string> seen;
  for (const LayoutFault& f : faults)
    if (seen.insert(f.rule + f.what).second) once.push_back(f);
  return once;
}

// A dialog's labels and grids measured: no label's text wider than the
// room inside it, no heading or cell cut.
std::vector<LayoutFault> MeasureDialogTexts(QWidget* dialog) {
  std::vector<LayoutFault> faults;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(dialog)) continue;
    MeasureWrappedText(label, "QLabel", &faults);
    if (label->wordWrap() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) continue;
    if (auto* value = qobject_cast<CValueLabel*>(label); value != nullptr && value->Elided()) continue;
    const QString text = label->text().trimmed();
    if (text.isEmpty()) continue;
    const int wide = label->fontMetrics().horizontalAdvance(text);
    const int room = label->contentsRect().width() - 2 * label->margin() - 2 * std::max(0, label->indent());
    if (wide > room)
      faults.push_back({"cut", "QLabel '" + text.toStdString() + "' needs " + std::to_string(wide) + " of " +
                                   std::to_string(room)});
  }
  int gridNumber = 0;
  for (CGridCtrl* grid : dialog->findChildren<CGridCtrl*>())
    if (grid->isVisibleTo(dialog)) MeasureGridTexts(grid, "grid " + std::to_string(gridNumber++), &faults);
  return faults;
}

// The picture of a window for the documentation, by its command.
const char* PictureName(unsigned command, char language) {
  if (language == 'E') {
    switch (command) {
      case 45053: return "chart-of-accounts-english.png";
      case 45006: return "supplier-file-english.png";
      case 45057: return "journal-entries-english.png";
      case 45419: return "stock-transfer-english.png";
      default: return nullptr;
    }
  }
  switch (command) {
    case 45377: return "company-profile-thai.png";
    case 45378: return "company-general-thai.png";
    case 45394: return "company-stock-thai.png";
    case 45383: return "link-accounts-thai.png";
    case 45387: return "periods-thai.png";
    case 45384: return "period-locks-thai.png";
    case 45395: return "code-table-thai.png";
    case 45006: return "supplier-file-thai.png";
    case 45010: return "credit-purchase-thai.png";
    case 45008: return "payment-thai.png";
    case 45011: return "purchase-order-thai.png";
    case 45057: return "journal-entries-thai.png";
    case 45419: return "stock-transfer-thai.png";
    case 45371: return "users-thai.png";
    case 45386: return "companies-thai.png";
    default: return nullptr;
  }
}

// Message boxes while a toolbar is walked: a question is answered No, else
// Cancel, so that no button pressed changes anything. A status prompt in
// the wrong language is noted, and in English a box with Thai words.
class DecliningBoxes : public qvtest::ModalBoxes {
 public:
  explicit DecliningBoxes(char language) : language_(language) {}
  int decide(const MessageBoxRequest& r) override {
    const QString text = FromCp874(r.caption) + QStringLiteral(": ") + FromCp874(r.text);
    if (language_ == 'E' && HasThaiLetter(text))
      wrong.push_back(QStringLiteral("box %1 '%2'").arg(r.number).arg(text));
    ++shown;
    for (int answer : {kButtonNo, kButtonCancel})
      if (std::find(r.buttons.begin(), r.buttons.end(), answer) != r.buttons.end()) return answer;
    return r.buttons.empty() ? 0 : r.buttons[r.defaultButton < 0 ? 0 : r.defaultButton];
  }
  // The prompts of the fields and buttons met on the way.
  void setStatusText(const std::string& text) override {
    const QString prompt = FromCp874(text);
    if (language_ == 'E' ? HasThaiLetter(prompt) : EnglishOnly(prompt))
      wrong.push_back(QStringLiteral("status prompt '%1'").arg(prompt));
  }
  void beep() override {}
  std::vector<QString> wrong;
  int shown = 0;

 private:
  char language_;
};

// What a pressed button opens modally (a sub-screen, a list, a range to
// print) is looked at and closed as a user closes it: Esc, and when it
// stays open its Cancel. Its words in the wrong language are noted.
class SubScreenCloser {
 public:
  explicit SubScreenCloser(char language) {
    QObject::connect(&poll_, &QTimer::timeout, [this, language] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
      }
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      // The program's message boxes are the presenter's to answer.
      if (qobject_cast<CMsgBoxDlg*>(modal) != nullptr) return;
      auto known = std::find(seen_.begin(), seen_.end(), modal);
      if (known == seen_.end()) {
        seen_.emplace_back(modal);
        tries_.push_back(0);
        opened.push_back(modal->windowTitle());
        if (modal->windowTitle().trimmed().isEmpty()) wrong.push_back(QStringLiteral("a sub-screen without a title"));
        for (const QString& words : WrongLanguageWords(language, modal, nullptr))
          wrong.push_back(QStringLiteral("sub-screen '%1': %2").arg(modal->windowTitle(), words));
        for (const auto& [where, text] : OwnWords(modal, nullptr))
          if (IsFieldName(text, {}))
            fieldNames.push_back(QStringLiteral("sub-screen '%1': %2 '%3'").arg(modal->windowTitle(), where, text));
        for (const LayoutFault& fault : MeasureDialogTexts(modal))
          cut.push_back(QStringLiteral("sub-screen '%1': ").arg(modal->windowTitle()) +
                        QString::fromStdString(fault.what));
        QTest::keyClick(modal, Qt::Key_Escape);
        return;
      }
      const int tries = ++tries_[known - seen_.begin()];
      auto* dialog = qobject_cast<QDialog*>(modal);
      if (tries == 5 && dialog != nullptr) dialog->reject();
      if (tries >= 10) {
        if (dialog != nullptr) dialog->done(QDialog::Rejected);
        else modal->close();
      }
    });
    poll_.start(20);
  }
  std::vector<QString> opened;
  std::vector<QString> wrong;
  std::vector<QString> fieldNames;
  std::vector<QString> cut;

 private:
  QTimer poll_;
  std::vector<QPointer<QWidget>> seen_;
  std::vector<int> tries_;
};

// The rule the Thai walk applies: English words, not codes, numbers, field
// names or the words kept in English.
TEST(WalkWordsTest, EnglishOnlyTextsAreToldFromCodesAndThai) {
  const std::pair<const char*, bool> cases[] = {
      {"Cancel", true},        {"&Close", true},       {"Supplier Code", true}, {"VAT", false},
      {"ACCNAM", false},       {"APMAS->SUPNAM", false}, {"A/C", false},        {"12,345.00", false},
      {"Row:      1", false},  {"", false},            {"OK", false},           {"ab", false},
      {"/tmp/qv/Data", false}, {"C:\\QV\\Data", false}, {"Copy to /tmp/x", true},
  };
  for (const auto& [text, english] : cases) EXPECT_EQ(EnglishOnly(QString::fromUtf8(text)), english) << text;
  EXPECT_FALSE(EnglishOnly(QStringLiteral("รหัส Code")));
  EXPECT_TRUE(HasThaiLetter(QStringLiteral("Code รหัส")));
}

class WindowsFromTheMenu : public qvtest::MenuWindowsTest {
 protected:
  QMenu* windowMenu() const {
    QAction* minimise = FindMenuCommand(main->menuBar(), 7061);
    if (minimise == nullptr) return nullptr;
    for (QMenu* menu : main->menuBar()->findChildren<QMenu*>())
      if (menu->actions().contains(minimise)) return menu;
    return nullptr;
  }

  // What a window shows: its own layout, inside the area; each visible
  // label, field and button at least a line of text high and inside the
  // window unless it scrolls; no replacement character; no field's name
  // where its label belongs.
  void CheckContents(QMdiSubWindow* window, CDataForm* form) {
    EXPECT_FALSE(form->HasGeneratedLayout()) << "rule: a layout of its own, not a generated one";
    const QRect area = main->mdiClient()->viewport()->rect();
    EXPECT_TRUE(area.contains(window->geometry()))
        << "rule: inside the window area; at " << window->x() << "," << window->y() << " size " << window->width()
        << "x" << window->height() << " in " << area.width() << "x" << area.height();
    EXPECT_FALSE(window->windowTitle().contains(QChar::ReplacementCharacter)) << "rule: no U+FFFD in the title";
    std::set<QString> names;
    for (const auto& f : form->fields) {
      const QString name = QString::fromStdString(f->name);
      names.insert(name);
      if (name.contains(QStringLiteral("->"))) names.insert(name.section(QStringLiteral("->"), 1));
    }
    // A date shown as a date, never as its stored digits.
    for (const auto& f : form->fields)
      if (auto* label = qobject_cast<QLabel*>(f->control); label != nullptr && f->type == 'D') {
        EXPECT_FALSE(QRegularExpression(QStringLiteral("^\\d{8}$")).match(label->text().trimmed()).hasMatch())
            << "rule: dates shown as dates: " << f->name << " '" << label->text().toStdString() << "'";
      }
    QWidget* pane = window->widget();
    ASSERT_NE(pane, nullptr);
    // No field, nor its buttons, lies over another or over a label's text.
    auto placed = [pane](const QWidget* w) { return QRect(w->mapTo(pane, QPoint(0, 0)), w->size()); };
    std::vector<std::pair<const QWidget*, std::string>> controls;
    for (const auto& f : form->fields)
      for (const QWidget* w : {f->control, static_cast<QWidget*>(f->button), static_cast<QWidget*>(f->linkButton)})
        if (w != nullptr && pane->isAncestorOf(w) && w->isVisibleTo(pane)) controls.emplace_back(w, f->name);
    for (size_t i = 0; i < controls.size(); ++i) {
      for (size_t j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(placed(controls[i].first).intersects(placed(controls[j].first)))
            << "rule: fields apart: " << controls[i].second << " and " << controls[j].second;
      for (const QLabel* label : pane->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(pane) || label == controls[i].first || label->text().trimmed().isEmpty()) continue;
        if (std::any_of(controls.begin(), controls.end(), [label](const auto& c) { return c.first == label; })) continue;
        EXPECT_FALSE(placed(controls[i].first).intersects(placed(label)))
            << "rule: fields apart from labels: " << controls[i].second << " and '" << label->text().toStdString() << "'";
      }
    }
    for (QWidget* w : pane->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(pane)) continue;
      const QString text = ShownText(w);
      const std::string which = w->metaObject()->className() + std::string(" '") + text.toStdString() + "' (" +
                                w->objectName().toStdString() + ")";
      EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << "rule: no U+FFFD: " << which;
      if (qobject_cast<QLabel*>(w) != nullptr) {
        EXPECT_EQ(names.count(text.trimmed()), 0u) << "rule: a label in words, not a field name: " << which;
      }
      const bool textual = qobject_cast<QLineEdit*>(w) != nullptr ||
                           ((qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QAbstractButton*>(w) != nullptr) &&
                            !text.trimmed().isEmpty());
      if (textual) {
        EXPECT_GE(w->height(), w->fontMetrics().height()) << "rule: at least a line of text high: " << which;
      }
      // Inside the form, which its pane scrolls when the window is smaller
      // (measured with the layout); the toolbar inside the window.
      if (!InsideScrollArea(w, pane, form)) {
        QWidget* box = form->isAncestorOf(w) ? static_cast<QWidget*>(form) : pane;
        const QRect at(w->mapTo(box, QPoint(0, 0)), w->size());
        EXPECT_TRUE(box->rect().contains(at))
            << "rule: inside the window: " << which << " at " << at.x() << "," << at.y() << " " << at.width() << "x"
            << at.height() << " in " << box->width() << "x" << box->height();
      }
    }
  }

  // A window without a form: inside the area, no replacement character.
  void CheckPlainWindow(QMdiSubWindow* window) {
    const QRect area = main->mdiClient()->viewport()->rect();
    EXPECT_TRUE(area.contains(window->geometry())) << "rule: inside the window area";
    EXPECT_FALSE(window->windowTitle().contains(QChar::ReplacementCharacter)) << "rule: no U+FFFD in the title";
    for (QWidget* w : window->findChildren<QWidget*>())
      if (w->isVisibleTo(window))
        EXPECT_FALSE(ShownText(w).contains(QChar::ReplacementCharacter))
            << "rule: no U+FFFD: " << ShownText(w).toStdString();
  }

  // The sub-screens a window's toolbar opens: each button but the record
  // commands is pressed as a user presses it, and what it opens (a
  // sub-screen, a list, another window in the area) is looked at and
  // closed; a drop-down button's menu is read too. Questions are answered
  // No. Returns the titles of what opened.
  std::vector<QString> WalkToolbar(CModuleFrame* frame, char language) {
    std::vector<QString> opened;
    CModuleToolBar* bar = frame->ToolBar();
    if (bar == nullptr) return opened;
    static const std::set<int> kRecordCommands = {kCmdAdd,   kCmdEdit,     kCmdDelete, kCmdCancel, kCmdSave,
                                                  kCmdFirst, kCmdPrevious, kCmdNext,   kCmdLast};
    // Not pressed: commands that change the company, some without asking
    // first (a range approval runs over what the window shows), and those
    // that begin an entry in the window's own lines rather than open a
    // sub-screen (the lines are the window's, checked with it).
    static const std::set<int> kChangingCommands = {
        1001,  1034,  35002, 35005, 35011, 35131, 42250, 42252, 43005, 43006, 43008, 43009, 43010, 43011,
        43012, 43013, 43015, 43016, 43017, 43018, 43580, 44005, 44011, 44014, 45303, 46002, 46003, 47002,
        47003, 47004, 47008, 47506, 47507, 53515, 53519, 53520, 53521, 53522,
        // entries in the window's lines
        1002, 35003, 35004, 35132, 41507, 42251, 42253, 42500, 42501, 42507, 42508, 43001, 44001};
    std::vector<int> commands;
    for (QAction* a : bar->actions())
      if (!a->isSeparator() && a->isVisible() && !kRecordCommands.count(a->data().toInt()) &&
          !kChangingCommands.count(a->data().toInt()))
        commands.push_back(a->data().toInt());
    DecliningBoxes declining(language);
    SetMessagePresenter(&declining);
    // The first record on show, so that the commands over a record work.
    if (QToolButton* first = bar->Button(kCmdFirst); first != nullptr && first->isEnabled()) {
      QTest::mouseClick(first, Qt::LeftButton);
      Settle();
      frame->UpdateButtons();
    }
    QPointer<CModuleFrame> alive(frame);
    for (int command : commands) {
      if (alive.isNull()) break;
      QToolButton* button = bar->Button(command);
      if (button == nullptr) continue;
      SCOPED_TRACE("button " + std::to_string(command) + " '" + button->toolTip().toStdString() + "'");
      if (QMenu* menu = button->menu()) {
        emit menu->aboutToShow();
        std::vector<QMenu*> menus = {menu};
        for (size_t i = 0; i < menus.size(); ++i)
          for (QAction* a : menus[i]->actions()) {
            if (a->menu() != nullptr) menus.push_back(a->menu());
            if (language == 'E' ? HasThaiLetter(a->text()) : EnglishOnly(a->text()))
              ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << "menu entry '" << a->text().toStdString() << "'";
          }
      }
      alive->UpdateButtons();
      if (!button->isEnabled()) continue;
      const QList<QMdiSubWindow*> before = main->mdiClient()->subWindowList();
      const int grid = alive->Form() != nullptr ? alive->Form()->activeGrid : -1;
      const QWidgetList tops = QApplication::topLevelWidgets();
      SubScreenCloser closer(language);
      QTest::mouseClick(button, Qt::LeftButton);
      Settle();
      // A window it opened beside this one: looked at, then closed.
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) {
        if (before.contains(w)) continue;
        opened.push_back(w->windowTitle());
        auto* other = dynamic_cast<CModuleFrame*>(w);
        for (const QString& words : WrongLanguageWords(language, w, other != nullptr ? other->Form() : nullptr))
          ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << "window '" << w->windowTitle().toStdString()
                        << "': " << words.toStdString();
        w->close();
        Settle();
      }
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (tops.contains(w) || !w->isVisible() || w->isModal() || qobject_cast<QMenu*>(w) != nullptr) continue;
        opened.push_back(w->windowTitle());
        for (const QString& words : WrongLanguageWords(language, w, nullptr))
          ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << "window '" << w->windowTitle().toStdString()
                        << "': " << words.toStdString();
        w->close();
        Settle();
      }
      for (const QString& words : closer.wrong)
        ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << words.toStdString();
      for (const QString& words : closer.fieldNames)
        ADD_FAILURE() << "rule: words, not a field name: " << words.toStdString();
      for (const QString& what : closer.cut) ADD_FAILURE() << "rule: cut: " << what.toStdString();
      opened.insert(opened.end(), closer.opened.begin(), closer.opened.end());
      // Whatever the button began in the window itself (an entry in its
      // lines) is left with Esc, as a user leaves it, the entry dropped.
      const bool began = !alive.isNull() && alive->Form() != nullptr &&
                         (alive->Form()->GetMode() != 0 || alive->Form()->activeGrid != grid);
      if (began) SetMessagePresenter(&boxes);
      for (int i = 0; i < 3 && began && !alive.isNull() && alive->Form() != nullptr && alive->Form()->GetMode() != 0;
           ++i) {
        FormGrid* lines = alive->Form()->Grid(alive->Form()->activeGrid);
        if (lines != nullptr) {
          CGridCtrl* ctrl = lines->Ctrl();
          QTest::keyClick(ctrl != nullptr && ctrl->EditorWindow() != nullptr ? ctrl->EditorWindow() : lines->Window(),
                          Qt::Key_Escape);
        } else {
          QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
        }
        Settle();
      }
      if (!alive.isNull() && alive->Form() != nullptr && alive->Form()->GetMode() != 0) {
        alive->Form()->RecordCancel();
        Settle();
      }
      SetMessagePresenter(&declining);
    }
    for (const QString& words : declining.wrong)
      ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << words.toStdString();
    SetMessagePresenter(&boxes);
    return opened;
  }

  // Every dialog a module registered (backup, restore, the cheque
  // dialogs, system information ...), opened by its menu command: what
  // opens is looked at and closed with Esc, questions answered No.
  void VisitEveryDialogCommand(char language) {
    constexpr unsigned kAutomaticRebuild = 45066;  // runs at once; its dialog is 45049's
    DecliningBoxes declining(language);
    SetMessagePresenter(&declining);
    std::vector<unsigned> visited;
    for (unsigned command : CommandHandlerCommands()) {
      if (command == kAutomaticRebuild) continue;
      QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
      if (entry == nullptr) continue;
      SCOPED_TRACE("dialog " + std::to_string(command) + " " + main->MenuTitle(static_cast<int>(command)).toStdString());
      visited.push_back(command);
      if (!qvtest::InShare(static_cast<int>(visited.size()) - 1, part, parts)) continue;
      SubScreenCloser closer(language);
      const int boxesBefore = declining.shown;
      entry->trigger();
      Settle();
      // A dialog, or a box that says why not (nothing to appoint yet).
      EXPECT_TRUE(!closer.opened.empty() || declining.shown > boxesBefore) << "rule: opens a dialog";
      for (const QString& words : closer.wrong)
        ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << words.toStdString();
      for (const QString& words : closer.fieldNames)
        ADD_FAILURE() << "rule: words, not a field name: " << words.toStdString();
      for (const QString& what : closer.cut) ADD_FAILURE() << "rule: cut: " << what.toStdString();
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) w->close();
      Settle();
    }
    for (const QString& words : declining.wrong)
      ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << words.toStdString();
    SetMessagePresenter(&boxes);
    const std::vector<int> share = qvtest::ShareOfCases(static_cast<int>(visited.size()), part, parts);
    std::cout << "Dialog commands visited (" << language << "):";
    for (int at : share) std::cout << ' ' << visited[at];
    std::cout << '\n' << "Dialog commands, " << qvtest::ShareLine(share, static_cast<int>(visited.size()), part, parts) << '\n';
    EXPECT_GE(visited.size(), 10u);
  }

  // Opens every registered window by its menu command and checks it; the
  // failures name the window and the rule.
  void VisitEveryWindow(char language) {
    const char* pictures = std::getenv("QV_WINDOW_PICTURES");
    std::vector<unsigned> visited;
    std::vector<std::string> toComeVisited;
    for (unsigned command : RegisteredWindows()) {
      QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
      const auto fromTree = OpenedFromTheReportTree().find(command);
      // A window reached otherwise (a voucher shown from a document) is
      // visited by its own module's tests.
      if ((entry == nullptr && fromTree == OpenedFromTheReportTree().end()) || RunsAndCloses(command)) continue;
      visited.push_back(command);
      QMdiSubWindow* reportWindow = nullptr;
      QTreeWidgetItem* row = nullptr;
      if (entry == nullptr) {
        row = ReportTreeRow(fromTree->second, &reportWindow);
        ASSERT_NE(row, nullptr) << "window " << command << ": no row in the report window's tree";
      }
      // Titled by its menu entry, or by its row without the row's number.
      const QString title =
          entry != nullptr ? main->MenuTitle(static_cast<int>(command)) : row->text(0).section(QLatin1Char(' '), 1);
      SCOPED_TRACE("window " + std::to_string(command) + " " + title.toStdString());
      boxes.numbers.clear();
      OpenWindow(entry);
      EXPECT_TRUE(boxes.numbers.empty()) << "rule: opens without a message box; " << boxes.numbers.front();
      QMdiSubWindow* window = main->mdiClient()->activeSubWindow();
      ASSERT_NE(window, nullptr) << "rule: opens a window";
      ASSERT_NE(window, reportWindow) << "rule: Enter on its row in the report window opens it";
      // The status bar names the window's module in the walk's language.
      if (language == 'E') {
        main->RefreshStatusPanes();
        const QString module = main->statusPane(CMainFrame::kPaneMenuCode)->text();
        EXPECT_FALSE(HasThaiLetter(module)) << "rule: no Thai words in English: status bar '" << module.toStdString()
                                            << "'";
      }

      // Its title: the menu entry without its key, on the window and in
      // the Window menu, which lists it.
      EXPECT_FALSE(title.isEmpty());
      EXPECT_FALSE(title.contains(QLatin1Char('\t')));
      EXPECT_EQ(window->windowTitle(), title);
      QMenu* windows = windowMenu();
      ASSERT_NE(windows, nullptr);
      emit windows->aboutToShow();
      QAction* listed = nullptr;
      for (QAction* a : windows->actions())
        if (a->text().endsWith(QLatin1Char(' ') + title)) listed = a;
      ASSERT_NE(listed, nullptr) << "not in the Window menu";
      EXPECT_TRUE(listed->isChecked());

      // Each toolbar button: its own command's picture or its name.
      auto* frame = dynamic_cast<CModuleFrame*>(window);
      if (frame == nullptr) {
        // A window that is no form (the report window): its place, its
        // texts and its help page; its own tests check its panes.
        CheckPlainWindow(window);
        for (const QString& words : WrongLanguageWords(language, window, nullptr))
          ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << words.toStdString();
        CloseHelpViewer();
        QTest::keyClick(main->windowHandle(), Qt::Key_F1);
        Settle();
        ASSERT_NE(HelpViewer(), nullptr);
        EXPECT_NE(HelpViewer()->Page(), "home.htm") << "F1 opened the home page";
        CloseHelpViewer();
        window->close();
        Settle();
        continue;
      }
      if (CModuleToolBar* bar = frame->ToolBar()) {
        for (QAction* a : bar->actions()) {
          if (a->isSeparator() || !a->isVisible()) continue;
          const int c = a->data().toInt();
          const ToolButtonRow* builtIn = FindToolButton(c, nullptr);
          if (builtIn != nullptr) {
            EXPECT_EQ(bar->ButtonImage(c), builtIn->icon) << "button " << c;
          }
          if (bar->ButtonImage(c) == 0) {
            EXPECT_TRUE(bar->Button(c)->icon().isNull()) << "button " << c;
            EXPECT_FALSE(bar->Button(c)->text().isEmpty()) << "button " << c;
          }
        }
      }

      // F1 at the main window: the screen's page, not the home page.
      CDataForm* form = frame->Form();
      ASSERT_NE(form, nullptr);
      // Its buttons and the keys of its own tables: each declared writing
      // (with the right it needs) or not. The shared keys' table is every
      // window's, whether it takes them or not.
      std::set<int> shared;
      if (const AcceleratorTable* keys = UiResources().FindAccelerators(129))
        for (const Accelerator& k : keys->entries) shared.insert(k.command);
      std::set<int> undeclared;
      for (int c : FrameKeyCommands(*frame))
        if (!form->KnowsCommand(c) && (shared.count(c) == 0 || (frame->ToolBar() != nullptr && frame->ToolBar()->Button(c) != nullptr)))
          undeclared.insert(c);
      EXPECT_EQ(undeclared, std::set<int>{}) << "rule: each button and key of its own declared writing or not";
      const auto toCome = ContentsToCome().find(command);
      if (toCome == ContentsToCome().end()) {
        CheckContents(window, form);
        ReportLayout(command, window, frame, form);
      } else {
        toComeVisited.push_back(std::to_string(command) + " (" + toCome->second + ")");
      }
      for (const QString& words : WrongLanguageWords(language, window, form))
        ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << words.toStdString();
      if (const char* name = PictureName(command, language); pictures != nullptr && name != nullptr) {
        EXPECT_TRUE(main->grab().save(QString::fromLocal8Bit(pictures) + QLatin1Char('/') + QLatin1String(name), "PNG"));
      }
      CloseHelpViewer();
      QTest::keyClick(main->windowHandle(), Qt::Key_F1);
      Settle();
      ASSERT_NE(HelpViewer(), nullptr);
      EXPECT_NE(HelpViewer()->Page(), "home.htm") << "F1 opened the home page";
      if (toCome == ContentsToCome().end()) EXPECT_EQ(HelpViewer()->Page(), form->helpPage);
      pages.insert(HelpViewer()->Page());
      CloseHelpViewer();
      QPointer<QMdiSubWindow> open(window);
      for (const QString& title : WalkToolbar(frame, language)) subScreens.insert(title);
      if (!open.isNull()) window->close();
      Settle();
      EXPECT_TRUE(open.isNull() || !open->isVisible()) << "rule: closes after its toolbar's sub-screens";
      if (!open.isNull() && open->isVisible()) delete open.data();
      Settle();
      if (reportWindow != nullptr) {
        reportWindow->close();
        Settle();
      }
    }
    for (const std::string& w : toComeVisited) std::cout << "Contents still to come: " << w << '\n';
    std::cout << "Toolbar sub-screens seen (" << language << "): " << subScreens.size() << '\n';
    std::cout << "Windows visited (" << language << "):";
    for (unsigned command : visited) std::cout << ' ' << command;
    std::cout << '\n';
    for (unsigned command : KnownWindows())
      EXPECT_NE(std::find(visited.begin(), visited.end(), command), visited.end()) << "not visited: " << command;
  }

  // A window's contents and layout as it opened, and again filling the
  // area as a user works in it.
  void MeasureAsPlacedAndMaximised(unsigned command, QMdiSubWindow* window, CModuleFrame* frame, CDataForm* form) {
    CheckContents(window, form);
    ReportLayout(command, window, frame, form);
    if (window->isMaximized()) return;
    SCOPED_TRACE("maximised");
    window->showMaximized();
    Settle();
    CheckContents(window, form);
    ReportLayout(command, window, frame, form);
  }

  // The measured faults of a window.
  void ReportLayout(unsigned command, QMdiSubWindow* window, CModuleFrame* frame, CDataForm* form) {
    const std::string at = std::to_string(main->width()) + "x" + std::to_string(main->height());
    for (const LayoutFault& fault : MeasureWindow(window, frame, form))
      ADD_FAILURE() << "rule: " << fault.rule << " at " << at << ": " << fault.what;
  }

  // The main window at another size: every window opened again and
  // measured there, with its contents' rules.
  void MeasureEveryWindowAt(int width, int height) {
    main->setGeometry(0, 0, width, height);
    Settle();
    int position = 0;
    for (unsigned command : RegisteredWindows()) {
      QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
      const auto fromTree = OpenedFromTheReportTree().find(command);
      if ((entry == nullptr && fromTree == OpenedFromTheReportTree().end()) || RunsAndCloses(command) ||
          ContentsToCome().count(command) != 0)
        continue;
      if (!qvtest::InShare(position++, part, parts)) continue;
      SCOPED_TRACE("window " + std::to_string(command) + " at " + std::to_string(width) + "x" + std::to_string(height));
      QMdiSubWindow* reportWindow = nullptr;
      if (entry == nullptr && ReportTreeRow(fromTree->second, &reportWindow) == nullptr) {
        ADD_FAILURE() << "no row in the report window's tree";
        continue;
      }
      OpenWindow(entry);
      QMdiSubWindow* window = main->mdiClient()->activeSubWindow();
      ASSERT_NE(window, nullptr);
      if (auto* frame = dynamic_cast<CModuleFrame*>(window); frame != nullptr && frame->Form() != nullptr) {
        MeasureAsPlacedAndMaximised(command, window, frame, frame->Form());
      } else {
        CheckPlainWindow(window);
      }
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) w->close();
      Settle();
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      Settle();
    }
    std::cout << "Windows measured at " << width << "x" << height << ", "
              << qvtest::ShareLine(qvtest::ShareOfCases(position, part, parts), position, part, parts) << '\n';
    main->setGeometry(0, 0, 1024, 768);
    Settle();
  }

  // The main window at its default size, as the program places it when no
  // place was kept: maximised over the screen's work area. Every window
  // opens there from its top left corner, unscrolled either way, with its
  // first field in view, and its toolbar's buttons within reach.
  void MeasureOpeningAtTheDefaultSize() {
    main->setWindowState(Qt::WindowMaximized);
    Settle();
    const std::string at = "the default size " + std::to_string(main->width()) + "x" + std::to_string(main->height());
    int position = 0;
    for (unsigned command : RegisteredWindows()) {
      QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
      if (entry == nullptr || RunsAndCloses(command) || ContentsToCome().count(command) != 0) continue;
      if (!qvtest::InShare(position++, part, parts)) continue;
      SCOPED_TRACE("window " + std::to_string(command) + " at " + at);
      OpenWindow(entry);
      QMdiSubWindow* window = main->mdiClient()->activeSubWindow();
      ASSERT_NE(window, nullptr);
      if (auto* frame = dynamic_cast<CModuleFrame*>(window); frame != nullptr && frame->Form() != nullptr) {
        for (const LayoutFault& fault : MeasureWindow(window, frame, frame->Form()))
          if (fault.rule == "scrolled" || fault.rule == "toolbar")
            ADD_FAILURE() << "rule: " << fault.rule << " at " << at << ": " << fault.what;
      }
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) w->close();
      Settle();
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      Settle();
    }
    main->setWindowState(Qt::WindowNoState);
    main->setGeometry(0, 0, 1024, 768);
    Settle();
  }

  // Editing in a window: F1 opens its page at the field being edited.
  void F1AtTheEditedField(unsigned command, const char* field) {
    SCOPED_TRACE(command);
    FindMenuCommand(main->menuBar(), static_cast<int>(command))->trigger();
    Settle();
    auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    if (form->GetMode() == 0) {
      QTest::keyClick(main->windowHandle(), Qt::Key_E, Qt::AltModifier);
      Settle();
    }
    ASSERT_TRUE(form->GetMode() == 1 || form->GetMode() == 2) << form->GetMode();
    FieldDesc* desc = form->FindField(field);
    ASSERT_NE(desc, nullptr);
    desc->control->setFocus();
    Settle();
    QTest::keyClick(main->windowHandle(), Qt::Key_F1);
    Settle();
    EXPECT_EQ(HelpViewer()->Page(), form->helpPage);
    EXPECT_EQ(HelpViewer()->Anchor(), FieldHelpAnchor(*desc));
    EXPECT_TRUE(HelpViewer()->Browser()->toHtml().contains(QString::fromStdString(FieldHelpAnchor(*desc))));
    CloseHelpViewer();
    form->RecordCancel();
    Settle();
    frame->close();
    Settle();
  }

  std::set<std::string> pages;
  std::set<QString> subScreens;
  // The share of the windows and dialogs measured when the census runs in
  // parts (support/shards.h); all of them by default.
  int part = 0, parts = 1;
};

// The census of every window runs in parts at once (support/shards.h):
// the first part walks every window with its toolbar and help page; each
// other part measures its share of the windows at both sizes and opens its
// share of the dialogs.
constexpr int kCensusParts = 4;
class WindowsFromTheMenuInParts : public WindowsFromTheMenu, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    WindowsFromTheMenu::SetUp();
    if (!Walks()) {
      part = GetParam() - 1;
      parts = kCensusParts - 1;
    }
  }
  bool Walks() const { return GetParam() == 0; }

  // A missing or damaged English library, then the main window again.
  void StartAfterAFailedEnglishLibrary();
};

TEST_P(WindowsFromTheMenuInParts, EveryWindowInThaiHasItsTitleToolbarAndHelpPage) {
  UseDemoCompany();
  UseLanguage('T');
  if (!Walks()) {
    MeasureEveryWindowAt(1024, 768);
    MeasureEveryWindowAt(1280, 800);
    MeasureOpeningAtTheDefaultSize();
    VisitEveryDialogCommand('T');
    return;
  }
  VisitEveryWindow('T');
  EXPECT_GE(subScreens.size(), 20u);
  // A page of its own for the chart, each company settings window and
  // each kind of code table.
  EXPECT_GE(pages.size(), 15u);
  F1AtTheEditedField(45053, "ACCNAM");
  F1AtTheEditedField(45377, "TELNUM");
}

TEST_P(WindowsFromTheMenuInParts, EveryWindowInEnglishHasItsTitleToolbarAndHelpPage) {
  UseDemoCompany();
  UseLanguage('E');
  if (!Walks()) {
    MeasureEveryWindowAt(1024, 768);
    MeasureEveryWindowAt(1280, 800);
    MeasureOpeningAtTheDefaultSize();
    VisitEveryDialogCommand('E');
    return;
  }
  // The menus in English words too.
  std::vector<QMenu*> menus;
  for (QAction* a : main->menuBar()->actions())
    if (a->menu() != nullptr) menus.push_back(a->menu());
  for (size_t i = 0; i < menus.size(); ++i)
    for (QAction* a : menus[i]->actions()) {
      if (a->menu() != nullptr) menus.push_back(a->menu());
      EXPECT_FALSE(HasThaiLetter(a->text())) << "rule: no Thai words in English menus: " << a->text().toStdString();
    }
  EXPECT_GT(menus.size(), 8u);
  VisitEveryWindow('E');
  EXPECT_GE(pages.size(), 15u);
  EXPECT_GE(subScreens.size(), 20u);
  F1AtTheEditedField(45053, "ACCNAM");
  F1AtTheEditedField(45377, "ISFLD->TAXLATE");
}

// A missing or damaged English library: its box once, naming the file, and
// the session goes on wholly in Thai; the walk through every window, with
// the sub-screens of their toolbars, and every dialog find them all in Thai.
TEST_P(WindowsFromTheMenuInParts, AFailedEnglishLibraryLeavesEveryWindowInThai) {
  ASSERT_NO_FATAL_FAILURE(StartAfterAFailedEnglishLibrary());
  if (!Walks()) {
    VisitEveryDialogCommand('T');
    return;
  }
  VisitEveryWindow('T');
  EXPECT_GE(subScreens.size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Shards, WindowsFromTheMenuInParts, qvtest::ShardNumbers(kCensusParts));

void WindowsFromTheMenuInParts::StartAfterAFailedEnglishLibrary() {
  UseDemoCompany();
  UseLanguage('T');
  main.reset();
  const std::string folder = lang.path();
  std::vector<QString> shown;
  SetLanguageLoadFailureHandler([&shown](const QString& caption, const QString& text) {
    shown.push_back(caption + QLatin1Char('|') + text);
  });
  struct Case {
    const char* name;
    const char* contents;  // null: no file
  };
  const Case cases[] = {{"missing", nullptr}, {"damaged", "not a resource library"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempDir program;
    if (c.contents != nullptr) std::ofstream(program.file("LNGPACK.rcc"), std::ios::binary) << c.contents;
    SetSessionProfileLanguage('E');
    shown.clear();
    EXPECT_FALSE(UseEnglishLanguage(QString::fromStdString(program.path()), false));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Error|LoadLibrary '"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("LNGPACK.rcc"))) << shown[0].toStdString();
    EXPECT_FALSE(IsLanguageLibraryLoaded());
    EXPECT_EQ(SessionLanguage(), 'T');
    EXPECT_EQ(CurrentUser().language, 'T');
    // The Thai messages and folder stay.
    EXPECT_EQ(std::filesystem::path(MakeLanguagePath("IS.TXT")).parent_path(), std::filesystem::path(folder));
    EXPECT_TRUE(HasThaiLetter(FromCp874(MessageBoxString(kButtonCancel))));
  }
  SetLanguageLoadFailureHandler({});
  main = std::make_unique<CMainFrame>();
  ASSERT_TRUE(main->ReloadMenus());
  main->setGeometry(0, 0, 1024, 768);
  main->show();
  QApplication::setActiveWindow(main.get());
  Settle();
}

// A list grows with its window, and the window first opens at its
// layout's size: the code table's grid follows the frame.
TEST_F(WindowsFromTheMenu, AListGrowsWithItsWindow) {
  UseLanguage('T');
  FindMenuCommand(main->menuBar(), 45395)->trigger();
  Settle();
  auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  CDataForm* form = frame->Form();
  ASSERT_NE(form->Grid(0), nullptr);
  QWidget* grid = form->Grid(0)->Window();
  EXPECT_EQ(form->size(), form->ScreenSize());
  EXPECT_EQ(grid->size(), form->size());
  const QSize before = grid->size();
  frame->resize(frame->size() + QSize(120, 80));
  Settle();
  EXPECT_EQ(grid->size(), before + QSize(120, 80));
}

// The Window menu lists every open window in their order of opening; an
// entry brings its window forward.
TEST_F(WindowsFromTheMenu, TheWindowMenuBringsAListedWindowForward) {
  UseLanguage('T');
  for (unsigned command : {45053u, 45387u, 45377u}) {
    FindMenuCommand(main->menuBar(), static_cast<int>(command))->trigger();
    Settle();
  }
  QMenu* windows = windowMenu();
  ASSERT_NE(windows, nullptr);
  emit windows->aboutToShow();
  std::vector<QAction*> listed;
  for (QAction* a : windows->actions())
    if (a->isCheckable()) listed.push_back(a);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_TRUE(listed[0]->text().endsWith(main->MenuTitle(45053)));
  EXPECT_TRUE(listed[2]->isChecked());
  listed[0]->trigger();
  Settle();
  EXPECT_EQ(main->mdiClient()->activeSubWindow()->windowTitle(), main->MenuTitle(45053));
  // Listed again when the menu opens again: once each.
  emit windows->aboutToShow();
  int entries = 0;
  for (QAction* a : windows->actions()) entries += a->isCheckable() ? 1 : 0;
  EXPECT_EQ(entries, 3);
}

// With a menu open, the "1." .. "B." that begins an entry is its key: the
// top menu is opened with a click on the menu bar, the keys are typed into
// the menu that is open, and the window of the entry opens. A key that
// opens a sub-menu leads to its own entries.
TEST_F(WindowsFromTheMenu, TheKeyBeforeAnEntrysDotOpensIt) {
  struct Case {
    int top;  // the menu bar's entry
    std::vector<Qt::Key> keys;
    unsigned command;
  };
  const Case cases[] = {{0, {Qt::Key_6}, 45006u},
                        {1, {Qt::Key_A}, 45022u},
                        {2, {Qt::Key_1, Qt::Key_5}, 45024u}};
  for (char language : {'T', 'E'}) {
    UseLanguage(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, language) + " " + std::to_string(c.command));
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      Settle();
      QMenuBar* bar = main->menuBar();
      QAction* top = bar->actions().value(c.top);
      ASSERT_NE(top, nullptr);
      QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center());
      Settle();
      for (Qt::Key key : c.keys) {
        QWidget* open = QApplication::activePopupWidget();
        ASSERT_NE(open, nullptr);
        QTest::keyClick(open, key);
        Settle();
      }
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
      QMdiSubWindow* opened = main->mdiClient()->activeSubWindow();
      ASSERT_NE(opened, nullptr);
      EXPECT_EQ(opened->windowTitle(), main->MenuTitle(c.command));
    }
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    main.reset();
    FreeLanguageLibrary();
  }
}

// Typing into a field that was empty when Add began is a change: Escape or
// Cancel asks 1312 once, whether the focus is still in the field or has
// moved on. No keeps the entry and what was typed; OK leaves without
// writing. Without typing, Escape leaves at once.
TEST_F(WindowsFromTheMenu, LeavingANewSetTypedIntoAsksBeforeDroppingIt) {
  UseLanguage('E');
  constexpr unsigned kStockAccountSets = 45393;
  enum class Leave { EscapeInField, EscapeAfterTab, CancelButton };
  for (Leave how : {Leave::EscapeInField, Leave::EscapeAfterTab, Leave::CancelButton}) {
    SCOPED_TRACE(static_cast<int>(how));
    FindMenuCommand(main->menuBar(), static_cast<int>(kStockAccountSets))->trigger();
    Settle();
    auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
    ASSERT_NE(frame, nullptr);
    CDataForm* form = frame->Form();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(frame->ToolBar(), nullptr);
    QToolButton* add = frame->ToolBar()->Button(kCmdAdd);
    QToolButton* cancel = frame->ToolBar()->Button(kCmdCancel);
    ASSERT_TRUE(add != nullptr && cancel != nullptr);
    const long records = d4recCount(form->currentTable);
    // The sales account: a new set starts from the one on show, which has none.
    auto* account = qobject_cast<CFieldEdit*>(form->FindField("ACCNUM03")->control);
    ASSERT_NE(account, nullptr);
    auto leave = [&] {
      if (how == Leave::CancelButton)
        QTest::mouseClick(cancel, Qt::LeftButton);
      else
        QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
      Settle();
    };

    auto clickAccount = [&] {
      QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {},
                        account->mapTo(main.get(), account->rect().center()));
      Settle();
      ASSERT_EQ(QApplication::focusWidget(), account);
    };
    // Nothing typed, the fields on the way passed over: no question.
    QTest::mouseClick(add, Qt::LeftButton);
    Settle();
    ASSERT_EQ(form->GetMode(), 1);
    boxes.numbers.clear();
    clickAccount();
    leave();
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_TRUE(boxes.numbers.empty());

    QTest::mouseClick(add, Qt::LeftButton);
    Settle();
    ASSERT_EQ(form->GetMode(), 1);
    ASSERT_EQ(Trimmed(account->GetWindowText()), "");
    clickAccount();
    for (char c : std::string("5110-00")) QTest::keyClick(main->windowHandle(), c);
    Settle();
    if (how == Leave::EscapeAfterTab) {
      QTest::keyClick(main->windowHandle(), Qt::Key_Tab);
      Settle();
      ASSERT_NE(QApplication::focusWidget(), account);
    }
    // Cancel on the question: still adding, the code as typed.
    boxes.answers[1312] = kButtonCancel;
    boxes.numbers.clear();
    leave();
    EXPECT_EQ(boxes.numbers, (std::vector<int>{1312}));
    EXPECT_EQ(form->GetMode(), 1);
    EXPECT_EQ(Trimmed(account->GetWindowText()), "5110-00");
    // OK: the entry ends and nothing is written.
    boxes.answers[1312] = kButtonOk;
    boxes.numbers.clear();
    leave();
    EXPECT_EQ(boxes.numbers, (std::vector<int>{1312}));
    EXPECT_EQ(form->GetMode(), 0);
    EXPECT_EQ(d4recCount(form->currentTable), records);
    EXPECT_EQ(Trimmed(account->GetWindowText()), "");
    boxes.answers.erase(1312);
    frame->close();
    Settle();
  }
}

// The report window draws its own pictures on its buttons, and every other
// window keeps the pictures of its record commands: the report window's
// add, edit and delete are not the record's add, edit and delete, and its
// print is not the return to the caller that other windows show.
TEST_F(WindowsFromTheMenu, TheReportWindowsPicturesStayOnItsOwnButtons) {
  UseLanguage('E');
  FindMenuCommand(main->menuBar(), kCmdReportWindow)->trigger();
  Settle();
  auto* reports = qobject_cast<CRepFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(reports, nullptr);
  FindMenuCommand(main->menuBar(), 45395)->trigger();
  Settle();
  auto* codes = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
  ASSERT_NE(codes, nullptr);
  auto picture = [](CModuleToolBar* bar, int command) {
    QToolButton* button = bar->Button(command);
    return button != nullptr ? button->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32)
                             : QImage();
  };
  auto shared = [](int command) {
    const ToolButtonRow* row = FindToolButton(command, nullptr);
    return row != nullptr ? ToolbarImage(row->icon).toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
  };
  const struct {
    int record, report;
  } pairs[] = {{53504, kCmdAddUserReport}, {53505, kCmdEditUserReport}, {53506, kCmdDeleteUserReport}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.record);
    const QImage record = picture(codes->ToolBar(), p.record);
    ASSERT_FALSE(record.isNull());
    EXPECT_EQ(record, shared(p.record));
    EXPECT_NE(record, picture(reports->ToolBar(), p.report));
  }
  EXPECT_NE(shared(53514), picture(reports->ToolBar(), kCmdScopePrint));
  // Each of the report window's buttons shows a picture of its own.
  const int own[] = {kCmdScopePrint,     kCmdScopeReset,           kCmdAddUserReport,
                     kCmdEditUserReport, kCmdEditUserReportScript, kCmdDeleteUserReport};
  std::vector<QImage> seen;
  for (int command : own) {
    const QImage image = picture(reports->ToolBar(), command);
    ASSERT_FALSE(image.isNull()) << command;
    for (const QImage& other : seen) EXPECT_NE(image, other) << command;
    seen.push_back(image);
  }
}

// Every form a window's print commands print reads only the tables it opens
// itself or that the window has open: a form that reads another table
// (the customer of a sales form, the ship-to address) never stops with
// 9112 because the program printing it has not opened that table.
TEST_F(WindowsFromTheMenu, EveryFormAWindowPrintsFindsTheTablesItReads) {
  UseDemoCompany();
  UseLanguage('E');
  std::set<std::string> forms;
  for (unsigned command : RegisteredWindows()) {
    if (RunsAndCloses(command) || command == kCmdReportWindow) continue;
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
    if (entry == nullptr) continue;
    OpenWindow(entry);
    auto* frame = dynamic_cast<CModuleFrame*>(main->mdiClient()->activeSubWindow());
    if (frame != nullptr && frame->ToolBar() != nullptr && frame->Form() != nullptr && frame->Form()->db != nullptr) {
      CQVData* tables = frame->Form()->db;
      // The toolbar's commands and the items of its drop-down menus.
      std::vector<int> commands;
      std::vector<QMenu*> menus;
      for (QAction* a : frame->ToolBar()->actions()) {
        if (a->isSeparator()) continue;
        commands.push_back(a->data().toInt());
        if (QToolButton* button = frame->ToolBar()->Button(a->data().toInt()); button && button->menu())
          menus.push_back(button->menu());
      }
      for (size_t i = 0; i < menus.size(); ++i) {
        emit menus[i]->aboutToShow();
        for (QAction* a : menus[i]->actions()) {
          if (a->menu() != nullptr) menus.push_back(a->menu());
          else if (!a->isSeparator()) commands.push_back(MenuCommand(a));
        }
      }
      for (int c : commands) {
        const std::string shipped = ShippedTemplateOf(SplitCommandText(LoadResourceString(c)).printSpec);
        if (shipped.empty()) continue;
        std::string name = shipped;
        if (name.find('.') == std::string::npos) name += ".RWT";
        const std::string text = qvtest::ReadWholeFile(MakeLanguagePath(name.c_str()));
        if (text.empty()) continue;
        forms.insert(name);
        for (const std::string& alias : TablesReadButNotOpened(text))
          EXPECT_NE(code4data(&tables->cb4, alias.c_str()), nullptr)
              << "window " << command << " prints " << name << " (command " << c << "), which reads " << alias;
      }
    }
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) w->close();
    Settle();
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
  }
  EXPECT_GT(forms.size(), 30u);
}

// Select Printer (its menu command) in Thai: the list's title and headings
// come from the lookup library in code page 874 and read as Thai.
TEST_F(WindowsFromTheMenu, SelectPrinterReadsItsThaiTitleAndHeadings) {
  InstallSelectPrinterCommand();
  UseLanguage('T');
  QString title, heading;
  bool shown = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* list = qobject_cast<CSelectListDlg*>(w); list != nullptr && list->isVisible()) {
        shown = true;
        title = list->windowTitle();
        heading = FromCp874(list->Grid()->GetItemText(0, 1));
        QTest::keyClick(list->Grid(), Qt::Key_Escape);
      }
  });
  QAction* entry = FindMenuCommand(main->menuBar(), kCmdSelectPrinter);
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  Settle();
  ASSERT_TRUE(shown);
  EXPECT_EQ(title, QStringLiteral("เครื่องพิมพ์"));
  EXPECT_EQ(heading.trimmed(), QStringLiteral("รหัส"));
}


// The merge window, which the census above passes by because it first asks
// for YES and a transfer's description: with both answered it stays open
// and is measured as every window is, at both sizes, in both languages.
TEST_F(WindowsFromTheMenu, TheMergeWindowAfterItsQuestionsIsMeasuredAsEveryWindowIs) {
  UseDemoCompany();
  const std::string description = lang.file("NORTH.5BR");
  std::ofstream(description) << "[DESCRIPTN]\nDesc=North branch\nFrom=North Co\nDataDir=/branch/north\n"
                                "Date=01/03/2026-31/03/2026\n\n[DOC_SELECT]\nAPHP Cash purchase      1 items\n";
  SetTransferFileChooser([&](QWidget*) { return description; });
  lookAtPrompt = [](CDataDlg* dlg) {
    if (auto* edit = dlg->findChild<CFieldEdit*>()) {
      edit->setFocus();
      QTest::keyClicks(edit, "YES");
    }
  };
  for (char language : {'T', 'E'}) {
    SCOPED_TRACE(language);
    UseLanguage(language);
    OpenWindow(FindMenuCommand(main->menuBar(), 45442));
    QMdiSubWindow* window = main->mdiClient()->activeSubWindow();
    ASSERT_NE(window, nullptr) << "the merge window stays open after its questions";
    auto* frame = dynamic_cast<CModuleFrame*>(window);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->Form(), nullptr);
    for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{1280, 800}}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      main->setGeometry(0, 0, width, height);
      Settle();
      MeasureAsPlacedAndMaximised(45442, window, frame, frame->Form());
      for (const QString& words : WrongLanguageWords(language, window, frame->Form()))
        ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << words.toStdString();
    }
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) w->close();
    Settle();
    for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
    Settle();
    FreeLanguageLibrary();
  }
  lookAtPrompt = nullptr;
  SetTransferFileChooser(nullptr);
}

// ---------------------------------------------------------------------------
// The windows that ask before they show their work, which the census above
// passes by: the ledger's balance recalculation after its run, the stock
// file runs at their range, the year end at its new periods and at its end,
// and the clearing of files during its run. Each is opened by its menu
// command over a copy of the demonstration company, its questions answered
// by keys as a clerk answers them, and measured as every window is: at
// 1024 x 768 and 1280 x 800, as placed and maximised, in Thai and in
// English; the dialogs of its questions too.
class WindowsFromTheMenuAfterQuestions : public WindowsFromTheMenu {
 protected:
  // The demonstration company as the qvdemo program made it, copied afresh
  // before each language: the runs change it.
  void CopyDemoCompany() {
    CloseAllTables(&qv);
    code4initUndo(&qv.cb4);
    ASSERT_NO_FATAL_FAILURE(qvtest::CopyDemoCompanyInto(install));
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    SetLanguageDir(lang.path().c_str());
  }

  // The session of one language over a fresh copy of the company, opened
  // as the program opens it once its user has logged in.
  void StartSession(char language) {
    ASSERT_NO_FATAL_FAILURE(CopyDemoCompany());
    ASSERT_NO_FATAL_FAILURE(UseLanguage(language));
    ResetCompanyValues();
    ASSERT_EQ(OpenCompanyData(&qv), 0);
    ReloadPeriodTable(&qv);
  }
  void EndSession() {
    SetMessagePresenter(&boxes);
    if (main != nullptr) {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) w->close();
      Settle();
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) delete w;
      Settle();
      main.reset();
    }
    FreeLanguageLibrary();
  }

  // The window as a user sees it at each size of the census, as placed and
  // maximised, its words in the session's language; any log the run
  // showed in the area beside it too.
  void MeasureAtBothSizes(unsigned command, QMdiSubWindow* window, char language) {
    auto* frame = dynamic_cast<CModuleFrame*>(window);
    if (frame == nullptr || frame->Form() == nullptr) {
      ADD_FAILURE() << "window " << command << " is no form's window";
      return;
    }
    // Its own screen is up, not a blank pane.
    int texts = 0;
    for (const QLabel* label : window->widget()->findChildren<QLabel*>())
      if (label->isVisibleTo(window) && !label->text().trimmed().isEmpty()) ++texts;
    EXPECT_GT(texts, 0) << "window " << command << " shows no words of its own";
    for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{1280, 800}}) {
      SCOPED_TRACE("window " + std::to_string(command) + " at " + std::to_string(width) + "x" +
                   std::to_string(height));
      main->setGeometry(0, 0, width, height);
      window->showNormal();
      Settle();
      MeasureAsPlacedAndMaximised(command, window, frame, frame->Form());
      for (const QString& words : WrongLanguageWords(language, window, frame->Form()))
        ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << words.toStdString();
      for (QMdiSubWindow* other : main->mdiClient()->subWindowList()) {
        if (other == window || !other->isVisible()) continue;
        SCOPED_TRACE("beside it: '" + other->windowTitle().toStdString() + "'");
        CheckPlainWindow(other);
        for (const LayoutFault& fault : MeasureDialogTexts(other))
          ADD_FAILURE() << "rule: " << fault.rule << ": " << fault.what;
        for (const QString& words : WrongLanguageWords(language, other, nullptr))
          ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << words.toStdString();
      }
    }
    window->showNormal();
    main->setGeometry(0, 0, 1024, 768);
    Settle();
    ++measured;
  }

  // A question's dialog as the clerk reads it: no text cut, no field name
  // for a word, its words in the session's language.
  static void MeasureQuestion(QWidget* dialog, char language) {
    SCOPED_TRACE("dialog '" + dialog->windowTitle().toStdString() + "'");
    EXPECT_FALSE(dialog->windowTitle().trimmed().isEmpty()) << "rule: a dialog with its title";
    for (const LayoutFault& fault : MeasureDialogTexts(dialog))
      ADD_FAILURE() << "rule: " << fault.rule << ": " << fault.what;
    for (const QString& words : WrongLanguageWords(language, dialog, nullptr))
      ADD_FAILURE() << "rule: " << RuleOfLanguage(language) << words.toStdString();
    for (const auto& [where, text] : OwnWords(dialog, nullptr))
      if (IsFieldName(text, {}))
        ADD_FAILURE() << "rule: words, not a field name: " << where.toStdString() << " '" << text.toStdString() << "'";
  }

  // The questions a window asks on its sub-screens, answered as a clerk
  // answers them: each dialog measured when it comes up, YES typed where
  // it is asked for, then OK. atEach sees each dialog first (its window
  // measured at the last question).
  class AnsweredQuestions {
   public:
    AnsweredQuestions(char language, std::function<void(CDataDlg*)> atEach) : atEach_(std::move(atEach)) {
      QObject::connect(&poll_, &QTimer::timeout, [this, language] {
        auto* dlg = qobject_cast<CDataDlg*>(QApplication::activeModalWidget());
        if (dlg == nullptr || !dlg->isVisible() || busy_) return;
        busy_ = true;
        QPointer<CDataDlg> alive(dlg);
        // A dialog back on top after a question of its own closed (a busy
        // machine lets the poll run in between) is not a new question.
        const bool again = std::find(seen_.begin(), seen_.end(), dlg) != seen_.end();
        if (dlg != last_ && again) {
          last_ = dlg;
          tries_ = 0;
        } else if (dlg != last_) {
          last_ = dlg;
          seen_.push_back(dlg);
          tries_ = 0;
          titles.push_back(dlg->windowTitle());
          if (auto* yes = dlg->findChild<CFieldEdit*>(QStringLiteral("ISFLD->YESBUF"))) {
            yes->setFocus();
            QTest::keyClicks(yes, QStringLiteral("YES"));
          }
          MeasureQuestion(dlg, language);
          if (atEach_) atEach_(dlg);
        }
        busy_ = false;
        if (alive.isNull() || !alive->isVisible()) return;
        // OK as the clerk clicks it, once this look is over: what OK opens
        // (the next question) runs its own loop, where this one looks again.
        // A dialog OK does not close is given up.
        const bool giveUp = ++tries_ > 5;
        QTimer::singleShot(0, alive, [alive, giveUp] {
          if (alive.isNull() || !alive->isVisible()) return;
          if (giveUp) {
            ADD_FAILURE() << "OK did not close '" << alive->windowTitle().toStdString() << "'";
            alive->OnCancel();
          } else if (auto* ok = alive->ControlAs<QPushButton>(1)) {
            QTest::mouseClick(ok, Qt::LeftButton);
          } else {
            alive->OnOK();
          }
        });
      });
      poll_.start(20);
    }
    std::vector<QString> titles;

   private:
    std::function<void(CDataDlg*)> atEach_;
    QTimer poll_;
    QPointer<CDataDlg> last_;
    std::vector<QPointer<CDataDlg>> seen_;
    int tries_ = 0;
    bool busy_ = false;
  };

  // The boxes of a run: the scripted answers, each box's number noted,
  // and a look at the window while the box it names is up.
  class RunBoxes : public qvtest::ModalBoxes {
   public:
    int decide(const MessageBoxRequest& r) override {
      if (auto it = lookAt.find(r.number); it != lookAt.end() && it->second) it->second();
      return ModalBoxes::decide(r);
    }
    std::map<int, std::function<void()>> lookAt;
  };

  // Waits, bounded, for what a run leads to.
  static bool WaitUntil(const std::function<bool()>& condition, int seconds = 60) {
    for (int waited = 0; waited < seconds * 1000 && !condition(); waited += 20) QTest::qWait(20);
    return condition();
  }

  int measured = 0;
};

// The ledger's balance recalculation, run from its window with Proceed over
// a journal line whose voucher is lost: the window with the last account it
// rebuilt and the run's log beside it, while 1602 says the run is done.
TEST_F(WindowsFromTheMenuAfterQuestions, TheBalanceRecalculationIsMeasuredWhenItsRunIsDone) {
  constexpr unsigned kCmdBalanceRecalculation = 45061;
  constexpr int kProceed = 5011;
  constexpr int kMsgDone = 1602;
  for (char language : {'T', 'E'}) {
    SCOPED_TRACE(language);
    ASSERT_NO_FATAL_FAILURE(StartSession(language));
    char start[9] = {}, end[9] = {};
    ASSERT_EQ(GetPeriodDates(1, start, end), 0);
    append("GLJNLIT", {{"VOUCHER", "LOST"}, {"VOUDAT", start}, {"ACCNUM", "1111-00"}, {"SIDE", "0"}, {"AMOUNT", "5"}});
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(kCmdBalanceRecalculation));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    Settle();
    QPointer<QMdiSubWindow> window = main->mdiClient()->activeSubWindow();
    ASSERT_NE(window, nullptr);
    auto* frame = dynamic_cast<CModuleFrame*>(window.data());
    ASSERT_NE(frame, nullptr);
    auto* proceed = qobject_cast<QAbstractButton*>(FindTemplateControl(frame->Form(), kProceed));
    ASSERT_NE(proceed, nullptr);
    RunBoxes run;
    measured = 0;
    int logs = 0;
    run.lookAt[kMsgDone] = [&] {
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList())
        if (w != window && w->isVisible()) ++logs;
      MeasureAtBothSizes(kCmdBalanceRecalculation, window, language);
    };
    SetMessagePresenter(&run);
    // The year's periods typed as the clerk types them, then Proceed clicked.
    FieldDesc* to = frame->Form()->FindField("PERIOD2");
    ASSERT_TRUE(to != nullptr && to->control != nullptr);
    to->control->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(to->control)) edit->selectAll();
    QTest::keyClicks(to->control, QStringLiteral("12"));
    QTest::keyClick(to->control, Qt::Key_Tab);
    Settle();
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      main->windowHandle()->mapFromGlobal(proceed->mapToGlobal(proceed->rect().center())));
    EXPECT_TRUE(WaitUntil([&] { return window.isNull() || !window->isVisible(); })) << "the window closes after its run";
    EXPECT_EQ(run.numbers, std::vector<int>{kMsgDone});
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(logs, 1) << "the run's log beside the window";
    EndSession();
  }
}

// The stock file runs (check report, balance forward from the lots, order
// quantities): each window measured while its range, the last question,
// is up; then the run with OK.
TEST_F(WindowsFromTheMenuAfterQuestions, TheStockFileRunsAreMeasuredAtTheirRange) {
  constexpr int kMsgAskUpdateFromLots = 2698;
  for (char language : {'T', 'E'}) {
    SCOPED_TRACE(language);
    ASSERT_NO_FATAL_FAILURE(StartSession(language));
    for (unsigned command : {45424u, 45427u, 45426u}) {
      SCOPED_TRACE(command);
      RunBoxes run;
      run.answers[kMsgAskUpdateFromLots] = kButtonOk;
      SetMessagePresenter(&run);
      measured = 0;
      QPointer<QMdiSubWindow> window;
      AnsweredQuestions questions(language, [&](CDataDlg*) {
        window = main->mdiClient()->activeSubWindow();
        if (window.isNull()) {
          ADD_FAILURE() << "no window under the range";
          return;
        }
        MeasureAtBothSizes(command, window, language);
      });
      QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
      ASSERT_NE(entry, nullptr);
      entry->trigger();
      EXPECT_TRUE(WaitUntil([&] {
        return measured > 0 && QApplication::activeModalWidget() == nullptr && (window.isNull() || !window->isVisible());
      })) << "the window closes after its run";
      EXPECT_EQ(questions.titles.size(), 1u) << QStringList(questions.titles.begin(), questions.titles.end()).join(" | ").toStdString();
      EXPECT_EQ(measured, 1);
      for (int number : run.numbers) EXPECT_EQ(number, kMsgAskUpdateFromLots) << "an unexpected box";
      // The check report's preview, looked at with the window, closed.
      for (QMdiSubWindow* w : main->mdiClient()->subWindowList()) w->close();
      Settle();
      SetMessagePresenter(&boxes);
    }
    EndSession();
  }
}

// The year end: its window measured while the new periods, its last
// question, are up, and again when 753 says how long the run took.
TEST_F(WindowsFromTheMenuAfterQuestions, TheYearEndIsMeasuredAtItsLastQuestionAndAtItsEnd) {
  constexpr unsigned kCmdYearEnd = 45067;
  constexpr int kMsgRebuildBeforeClosing = 1303, kMsgYearEndTime = 753, kMsgNothingToTell = 633;
  for (char language : {'T', 'E'}) {
    SCOPED_TRACE(language);
    ASSERT_NO_FATAL_FAILURE(StartSession(language));
    QPointer<QMdiSubWindow> window;
    RunBoxes run;
    run.answers[kMsgRebuildBeforeClosing] = kButtonOk;
    measured = 0;
    run.lookAt[kMsgYearEndTime] = [&] {
      SCOPED_TRACE("at its end");
      if (window.isNull()) ADD_FAILURE() << "the window is gone before 753";
      else MeasureAtBothSizes(kCmdYearEnd, window, language);
    };
    SetMessagePresenter(&run);
    AnsweredQuestions questions(language, [&](CDataDlg* dlg) {
      window = main->mdiClient()->activeSubWindow();
      if (dlg->findChild<CFieldEdit*>(QStringLiteral("ISPRD->END1")) == nullptr) return;
      SCOPED_TRACE("at the new periods");
      if (window.isNull()) ADD_FAILURE() << "no window under the new periods";
      else MeasureAtBothSizes(kCmdYearEnd, window, language);
    });
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(kCmdYearEnd));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_TRUE(WaitUntil([&] {
      return !run.numbers.empty() && run.numbers.back() == kMsgYearEndTime &&
             QApplication::activeModalWidget() == nullptr && main->mdiClient()->subWindowList().isEmpty();
    }, 120)) << ::testing::PrintToString(run.numbers);
    // Besides its question and its end, only the notice of a run log that
    // found nothing to tell.
    for (int number : run.numbers)
      EXPECT_TRUE(number == kMsgRebuildBeforeClosing || number == kMsgYearEndTime || number == kMsgNothingToTell)
          << "an unexpected box " << number;
    EXPECT_EQ(run.numbers.front(), kMsgRebuildBeforeClosing);
    EXPECT_EQ(questions.titles.size(), 2u) << QStringList(questions.titles.begin(), questions.titles.end()).join(" | ").toStdString();
    EXPECT_EQ(measured, 2);
    EndSession();
  }
}

// The clearing of files: its choice and its confirmation measured as they
// come up, its window while it runs (at a turn of the run's progress, the
// wait cursor on).
TEST_F(WindowsFromTheMenuAfterQuestions, TheClearingIsMeasuredWhileItRuns) {
  constexpr unsigned kCmdClearing = 45065;
  for (char language : {'T', 'E'}) {
    SCOPED_TRACE(language);
    ASSERT_NO_FATAL_FAILURE(StartSession(language));
    RunBoxes run;
    SetMessagePresenter(&run);
    measured = 0;
    AnsweredQuestions questions(language, nullptr);
    QTimer duringRun;
    bool busy = false;
    QObject::connect(&duringRun, &QTimer::timeout, [&] {
      auto* window = main->mdiClient()->activeSubWindow();
      auto* frame = dynamic_cast<CModuleFrame*>(window);
      if (busy || measured > 0 || frame == nullptr || !frame->isVisible() || frame->Form() == nullptr ||
          frame->Form()->cursor().shape() != Qt::WaitCursor)
        return;
      busy = true;
      MeasureAtBothSizes(kCmdClearing, window, language);
      busy = false;
    });
    duringRun.start(0);
    QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(kCmdClearing));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_TRUE(WaitUntil([&] {
      return measured > 0 && QApplication::activeModalWidget() == nullptr &&
             main->mdiClient()->subWindowList().isEmpty();
    })) << "measured " << measured;
    duringRun.stop();
    EXPECT_EQ(questions.titles.size(), 2u) << QStringList(questions.titles.begin(), questions.titles.end()).join(" | ").toStdString();
    EXPECT_EQ(measured, 1);
    EXPECT_TRUE(run.numbers.empty()) << ::testing::PrintToString(run.numbers);
    EndSession();
  }
}

}  // namespace
