/*
 * Drives the editor's find and replace windows. A button press arrives in OnCommand as a control
 * id. The search methods then read the boxes, convert the words to CP874 bytes and hand them to
 * the view or its document, which do the actual searching. These methods use the word boxes and
 * the Down button without a null test, so the dialog templates must contain them. The lists in the
 * boxes are refilled from the word histories, which both windows share for the searched word.
 */
#include "report/rwtfinddlg_qt.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <map>

#include "base/messages.h"
#include "report/rwtdialogs_qt.h"
#include "report/rwtedit_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"

namespace {

constexpr int kDialogFind = 28435;
constexpr int kDialogReplace = 28436;
constexpr int kFindBox = 28550;
constexpr int kReplaceBox = 28551;
constexpr int kUp = 28548;
constexpr int kDown = 28549;
constexpr int kSelection = 28552;
constexpr int kWholeFile = 28553;
constexpr int kFindNext = 53559;
constexpr int kReplaceOne = 53556;
constexpr int kReplaceAllButton = 53557;
constexpr int kCancel = 53558;

// The word goes in last because filling the list replaces the edit text. NoInsert keeps typed text
// out of the list, so the list holds just what the history supplied.
void prepareBox(QComboBox* box, const std::vector<std::string>& words, const std::string& word) {
  if (!box) return;
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  if (box->lineEdit()) box->lineEdit()->setMaxLength(100);
  FillHistoryBox(box, words, false);
  box->setEditText(FromCp874(word));
}

}  // namespace

// clear() also wipes the edit line, so its text is read first. Signals stay blocked until the box
// is complete, so listeners never see it half filled. Without keepText the caller must set the
// edit text itself.
void FillHistoryBox(QComboBox* box, const std::vector<std::string>& words, bool keepText) {
  if (!box) return;
  const QString text = box->currentText();
  box->blockSignals(true);
  box->clear();
  for (const std::string& w : words) box->addItem(FromCp874(w));
  if (keepText) box->setEditText(text);
  box->blockSignals(false);
}

// ---------------------------------------------------------------------------

CRwtFindDlg::CRwtFindDlg(CMdiRwtEdView* view, const std::string& word)
    : CResourceDialog(ReportDialogTemplate(kDialogFind), view), m_pView(view) {
  prepareBox(WordBox(), SearchHistory().Words(), word);
  if (Down()) Down()->setChecked(true);
  if (WordBox()) WordBox()->setFocus();
}

QComboBox* CRwtFindDlg::WordBox() const { return ControlAs<QComboBox>(kFindBox); }
QRadioButton* CRwtFindDlg::Up() const { return ControlAs<QRadioButton>(kUp); }
QRadioButton* CRwtFindDlg::Down() const { return ControlAs<QRadioButton>(kDown); }

bool CRwtFindDlg::FindNext() {
  const std::string word = ToCp874(WordBox()->currentText()).substr(0, 100);
  if (word.empty()) return false;
  RwtPane& pane = m_pView->Pane();
  // The search starts at the far edge of the selection, so the match already selected is not found
  // again. With positions 10 to 14 selected, a search down starts at 14 and a search up at 10.
  const bool down = Down()->isChecked();
  const int flags = (down ? CMdiRwtEdDoc::kFindDown : 1) | CMdiRwtEdDoc::kFindWrap;
  // Stored before the search, so the document keeps the word even when nothing is found.
  m_pView->Doc().m_strSearchWord = word;
  const bool found = m_pView->FindText(word, down ? pane.SelEnd() : pane.SelStart(), flags);
  if (!found) {
    ShowTextBox("Not Found");
    return false;
  }
  close();
  return true;
}

void CRwtFindDlg::OnCommand(int id) {
  // Handled here without the base class, so a miss leaves the window open for another word.
  if (id == 1) {
    FindNext();
    return;
  }
  CResourceDialog::OnCommand(id);
}

// ---------------------------------------------------------------------------

CRwtReplaceDlg::CRwtReplaceDlg(CMdiRwtEdView* view, const std::string& word)
    : CResourceDialog(ReportDialogTemplate(kDialogReplace), view), m_pView(view) {
  prepareBox(FindBox(), SearchHistory().Words(), word);
  // front() needs a non-empty list, so an empty history starts the box with an empty text.
  prepareBox(ReplaceBox(), ReplaceHistory().Words(), ReplaceHistory().Words().empty() ? "" : ReplaceHistory().Words().front());
  if (Down()) Down()->setChecked(true);
  if (WholeFile()) WholeFile()->setChecked(true);
  // Decided once, at opening. The selection can change while the window is open, so ReplaceAll
  // tests it again.
  if (Selection()) Selection()->setEnabled(view->Pane().HasSelection());
  if (FindBox()) FindBox()->setFocus();
}

QComboBox* CRwtReplaceDlg::FindBox() const { return ControlAs<QComboBox>(kFindBox); }
QComboBox* CRwtReplaceDlg::ReplaceBox() const { return ControlAs<QComboBox>(kReplaceBox); }
QRadioButton* CRwtReplaceDlg::Up() const { return ControlAs<QRadioButton>(kUp); }
QRadioButton* CRwtReplaceDlg::Down() const { return ControlAs<QRadioButton>(kDown); }
QRadioButton* CRwtReplaceDlg::Selection() const { return ControlAs<QRadioButton>(kSelection); }
QRadioButton* CRwtReplaceDlg::WholeFile() const { return ControlAs<QRadioButton>(kWholeFile); }

// CP874 has one byte per character, so the cut at 100 bytes agrees with the length limit set in
// prepareBox.
std::string CRwtReplaceDlg::findWord() const { return ToCp874(FindBox()->currentText()).substr(0, 100); }
std::string CRwtReplaceDlg::replaceWord() const { return ToCp874(ReplaceBox()->currentText()).substr(0, 100); }

void CRwtReplaceDlg::FillBoxes() {
  // Both texts are saved before the refill, which overwrites them, and are put back afterwards.
  const QString f = FindBox()->currentText(), r = ReplaceBox()->currentText();
  FillHistoryBox(FindBox(), SearchHistory().Words(), false);
  FillHistoryBox(ReplaceBox(), ReplaceHistory().Words(), false);
  FindBox()->setEditText(f);
  ReplaceBox()->setEditText(r);
}

// Unlike the find window, this one stays open after a match, and its lists are refilled after a
// miss too.
bool CRwtReplaceDlg::FindNext() {
  const std::string word = findWord();
  if (word.empty()) return false;
  RwtPane& pane = m_pView->Pane();
  const bool down = Down()->isChecked();
  m_pView->Doc().m_strSearchWord = word;
  const bool found = m_pView->FindText(word, down ? pane.SelEnd() : pane.SelStart(),
                                       (down ? CMdiRwtEdDoc::kFindDown : 1) | CMdiRwtEdDoc::kFindWrap);
  if (!found) ShowTextBox("Not Found");
  FillBoxes();
  return found;
}

void CRwtReplaceDlg::Replace() {
  const std::string word = findWord();
  if (word.empty()) return;
  RwtPane& pane = m_pView->Pane();
  // Read before ReplaceOnce, which may change the selection. It decides the wording when the
  // result is 0: a search that began on a selection has ended, otherwise the word was not found.
  const bool hadSelection = pane.HasSelection();
  const int flags = (Down()->isChecked() ? CMdiRwtEdDoc::kFindDown : 1) | CMdiRwtEdDoc::kFindWrap;
  const int result = m_pView->Doc().ReplaceOnce(pane, word, replaceWord(), flags);
  if (result == -1) QApplication::beep();
  if (result == 0) ShowTextBox(hadSelection ? "End Searching" : "Not Found");
  m_pView->EnsureCaretVisible();
  m_pView->UpdateStatus();
  FillBoxes();
}

int CRwtReplaceDlg::ReplaceAll() {
  const std::string word = findWord();
  if (word.empty()) return 0;
  // The Selection button can still be checked after the selection is gone. The replacement then
  // covers the whole text.
  const bool selectionOnly = Selection()->isChecked() && m_pView->Pane().HasSelection();
  const int count = m_pView->Doc().ReplaceAll(m_pView->Pane(), word, replaceWord(), selectionOnly);
  if (count == 0) ShowTextBox("Not Found");
  // The frame is looked for two parents above the view. With another kind of widget there, the
  // cast gives null and the count is simply not shown.
  if (auto* frame = m_pView->parentWidget() ? m_pView->parentWidget()->parentWidget() : nullptr) {
    if (auto* f = qobject_cast<CMdiRwtEdFrame*>(frame); f && count > 0)
      f->SetMessage(QStringLiteral("%1 occurence(s) have been replaced").arg(count));
  }
  m_pView->EnsureCaretVisible();
  m_pView->UpdateStatus();
  FillBoxes();
  return count;
}

void CRwtReplaceDlg::OnCommand(int id) {
  switch (id) {
    case kFindNext: FindNext(); return;
    case kReplaceOne: Replace(); return;
    case kReplaceAllButton: ReplaceAll(); return;
    case kCancel:
    case 2: close(); return;
    default: CResourceDialog::OnCommand(id);
  }
}
