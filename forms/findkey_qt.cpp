/*
 * Runs the search by key on a form: reads the description, picks the index tag, asks for the key
 * and seeks it. FindDocumentByNumber writes a description for FindRecordByKey, which prepares the
 * tag, the last-search text and the picture and hands them to AskKeyAndSeek for the dialog and the
 * seek. The table's selected tag is changed for the search and put back afterwards.
 * RegisterTextInputEditors separately supplies the input widgets for text requests.
 */
#include "forms/findkey_qt.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "engine/date4.h"
#include "forms/dataform_qt.h"
#include "forms/dateedit_qt.h"
#include "forms/findkey.h"
#include "forms/maskedit_qt.h"
#include "shell/textdlg_qt.h"

namespace {

constexpr int kLibNoIndex = 1032;

}  // namespace

void AskKeyAndSeek(CDataForm& form, std::string& lastSearch, int keyWidth, int mode, const std::string& caption,
                   const std::string& picture, int prefixFlag, int prefixLength) {
  std::string prompt = caption;
  while (!prompt.empty() && prompt.back() == ' ') prompt.pop_back();
  CTextInputDlg dialog(prompt, &form);
  dialog.SetValue(lastSearch);
  dialog.SetUpperCase(mode != 0);
  dialog.SetPicture(picture);
  // A cancelled dialog leaves lastSearch as it was, so the next search opens on the same text.
  if (dialog.exec() != QDialog::Accepted) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  lastSearch = MakeSearchKey(dialog.Value(), keyWidth, mode);
  // A prefix comes from the form's key range; without a range there is none.
  std::string keyPrefix;
  // With the low key "IV01" a length of 2 gives the prefix "IV", and a negative length gives all
  // of "IV01".
  if (prefixFlag != 0 && form.HasKeyRange()) {
    keyPrefix = form.LowKey();
    if (prefixLength >= 0) keyPrefix = keyPrefix.substr(0, static_cast<size_t>(prefixLength));
  }
  form.SeekRecord(lastSearch, keyPrefix);
  QApplication::restoreOverrideCursor();
}

int FindRecordByKey(CDataForm& form, const char* searchText, const char* prefix) {
  DATA4* table = form.currentTable;
  // At the end of the table (an empty one) there is no record to start from.
  if (table == nullptr || form.IsNoRecord() || d4eof(table)) return 0;
  const SearchDescription search = ParseSearchDescription(searchText != nullptr ? searchText : "");
  // Kept so that the form goes on in its own order once the search is over.
  TAG4* remembered = d4tagSelected(table);
  if (d4tagDefault(table) == nullptr) {
    ShowLibMessage(kMsgError, kLibNoIndex);
    return -1;
  }
  TAG4* tag = d4tag(table, search.tag.c_str());
  if (tag == nullptr) {
    // The engine has named the unknown tag; the form stays where it is.
    error4set(table->codeBase, 0);
    return -1;
  }
  d4tagSelect(table, tag);
  LastSearch last = LastSearchOf(search.kind);
  // A key wider than its kind's text is cut to it.
  const int width = std::min(search.keyWidth, last.width);
  // A picture belonging to the kind wins over the one in the description.
  std::string picture = last.ownPicture ? last.picture : search.picture;
  // "@@" is a marker and not a picture. It writes the document type over the first two characters
  // of the remembered text, so with the type "SR" the text "IV0012" opens as "SR0012". A missing,
  // short or blank prefix falls back to the kind's first two letters.
  if (search.picture.rfind("@@", 0) == 0) {
    std::string type = prefix != nullptr ? std::string(prefix).substr(0, 2) : std::string();
    if (type.size() < 2 || IsBlank(type)) type = search.kind.substr(0, 2);
    std::string& text = *last.text;
    if (text.size() < 2) text.resize(2, ' ');
    text.replace(0, std::min<size_t>(2, type.size()), type.substr(0, 2));
    if (!last.ownPicture) picture.clear();
  }
  // The remembered text is passed by reference, so an accepted key is stored for the kind at once.
  AskKeyAndSeek(form, *last.text, width, search.mode, search.caption, picture, search.prefixFlag, search.prefixLength);
  d4tagSelect(table, remembered);
  return -1;
}

void RegisterTextInputEditors() {
  SetTextInputEditorFactory([](QWidget* parent, const TextInputEditorRequest& request) {
    if (request.date) {
      auto* date = new CDateEdit(request.picture, parent);
      SetDateEditEra(IsBuddhistEra() != 0);
      // The two functions hold a bare pointer to the widget, so they may be called only while it
      // lives.
      return TextInputEditor{date, [date](const std::string& value) { date->SetWindowText(value); },
                             [date] { return date->GetWindowText(); }};
    }
    auto* mask = new CMaskEdit(parent);
    std::string picture = request.picture.substr(0, static_cast<size_t>(request.maxLength));
    if (request.upperCase) {
      // Every free position takes its letter in upper case.
      if (picture.empty()) picture.assign(static_cast<size_t>(request.maxLength), '!');
      // A picture of 'X' positions becomes one of '!' here, while its other characters stay.
      std::replace(picture.begin(), picture.end(), 'X', '!');
    }
    if (picture.empty())
      mask->SetMaxLength(request.maxLength);
    else
      mask->SetMask(picture);
    return TextInputEditor{mask, [mask](const std::string& value) { mask->SetWindowText(value); },
                           [mask] { return mask->GetWindowText(); }};
  });
}

void FindDocumentByNumber(CDataForm& form, const char* kind, const char* tag, const char* prefix, const char* tail) {
  constexpr int kStrDocumentNumber = 28500;
  // Searching by number is for browse mode only; in the other modes the call does nothing.
  if (form.GetMode() != 0) return;
  const std::string caption = SplitCommandText(LoadResourceString(kStrDocumentNumber)).prompt;
  // The caption must hold no comma, because the parser ends it there. The tail follows "@@"
  // directly and so has to bring its own leading separator.
  const std::string description = std::string(kind, strnlen(kind, 2)) + ", " + tag + ", 12, 2, " + caption + ", @@" + tail;
  FindRecordByKey(form, description.c_str(), prefix);
}
