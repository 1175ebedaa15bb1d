// The field edit base without a window.
#include "forms/fieldedit.h"

#include <algorithm>

#include "base/messages.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool StartEditingFromField(FieldOwnerForm& form, int controlId, int command) {
  // Runs in every mode, so the remembered control is dropped even when the call then returns
  // false.
  form.SetFocusOnEditControl(0);
  if (form.FormMode() != 0) return false;
  // A field state below 1 starts nothing, yet the result is still true, because true only says
  // that the form was browsing.
  if (form.FieldEditState(controlId) >= 1) {
    form.SetFocusOnEditControl(controlId);
    if (form.ActiveGrid() == -1) form.PostCommand(command);
  }
  return true;
}

bool IsFieldReadOnly(const FieldOwnerForm* form, int controlId) {
  if (form == nullptr) return false;
  // State -1, a control without a field, does not count as read-only once the form has left browse
  // mode.
  return form->FormMode() == 0 || form->FieldEditState(controlId) == 0;
}

std::string ShownToStored(std::string text) {
  std::replace(text.begin(), text.end(), '\x95', '\xA0');
  return text;
}

std::string StoredToShown(std::string text) {
  std::replace(text.begin(), text.end(), '\xA0', '\x95');
  return text;
}

// ---------------------------------------------------------------------------

void FieldEditCore::Undo() {
  // Swaps between the text at focus and the typed text. With "AB" at focus and "ABC" typed, the
  // first call keeps "ABC" in previousText and shows "AB"; modified is then 0, so the next call
  // brings "ABC" back.
  if (modified != 0) {
    previousText = edit.text;
    if (previousText != focusText) {
      edit.text = focusText;
      modified = 0;
    }
  } else {
    edit.text = previousText;
    modified = 1;
  }
  edit.SetCaret(std::min(edit.caret, edit.length()));
  SelectAll();
  undone = 1;
}

bool FieldEditCore::Copy() {
  // Without a selection the text up to maxLength is copied; the max keeps a negative length from
  // becoming a huge substr count.
  std::string text = edit.HasSelection() ? edit.text.substr(edit.start(), edit.end() - edit.start())
                                         : edit.text.substr(0, std::max(0, maxLength));
  return services != nullptr && services->WriteClipboard(ShownToStored(text));
}

void FieldEditCore::Cut() {
  // What the clipboard refused is not taken out of the field.
  if (!Copy()) return;
  // The flag is up only during the delete, so an overriding OnKeyDown can tell a cut from a plain
  // Delete key.
  cut = 1;
  OnKeyDown({kVkDelete});
  cut = 0;
}

void FieldEditCore::Clear() { OnKeyDown({kVkDelete}); }

void FieldEditCore::SelectAll() { edit.Select(0, std::clamp(maxLength, 0, edit.length())); }

void FieldEditCore::OnSetFocus(bool) {
  focusText = edit.text;
  previousText = edit.text;
  modified = 0;
  undone = 0;
}

void FieldEditCore::OnRightButtonDown(int pos) {
  // The selection's end is exclusive: with 2 to 5 selected, a click at 4 keeps it and a click at 5
  // moves the caret.
  if (edit.HasSelection() && pos >= edit.start() && pos < edit.end()) return;
  edit.SetCaret(AdjustCaret(std::clamp(pos, 0, edit.length())));
}

bool FieldEditCore::ClipboardText(std::string* text) const {
  text->clear();
  return services != nullptr && services->ReadClipboard(text) && !text->empty();
}

bool FieldEditCore::CanPaste() const {
  std::string text;
  return ClipboardText(&text);
}

void FieldEditCore::RunMenuCommand(int id) {
  switch (id) {
    case kMenuUndo: Undo(); break;
    case kMenuCut: Cut(); break;
    case kMenuCopy: Copy(); break;
    case kMenuPaste: Paste(); break;
    case kMenuClear: Clear(); break;
    case kMenuSelectAll: SelectAll(); break;
    default: break;
  }
}

void FieldEditCore::PasteByKey() {
  if (!edit.HasSelection() && edit.caret >= maxLength) return;
  Paste();
}

bool FieldEditCore::OnBaseKeyDown(const KeyInput& key) {
  if (key.ctrl) {
    switch (key.key) {
      case 'C':
      case kVkInsert: Copy(); return true;
      case 'A': SelectAll(); return true;
      case 'V': PasteByKey(); return true;
      case 'X':
        if (edit.HasSelection()) Cut();
        return true;
      case 'Z': Undo(); return true;
      default: return EditControlKey(key);
    }
  }
  // Tested before the plain Insert below, which would otherwise toggle the insert mode.
  if (key.shift && key.key == kVkInsert) {
    PasteByKey();
    return true;
  }
  if (key.key == kVkInsert) {
    ToggleInsertMode();
    return true;
  }
  if (key.key == kVkEscape) {
    ClearStatusMessage();
    // Not taken, so that the parents still get Escape.
    return false;
  }
  return EditControlKey(key);
}

bool FieldEditCore::EditControlKey(const KeyInput& key) {
  const int len = edit.length();
  auto moveTo = [&](int p) {
    p = std::clamp(p, 0, len);
    // With Shift the anchor stays put and the selection grows or shrinks from it.
    if (key.shift)
      edit.caret = p;
    else
      edit.SetCaret(p);
  };
  // Blanks are skipped first, then the word: in "ab cd" a caret at 5 goes to 3 and then to 0.
  auto wordLeft = [&](int p) {
    while (p > 0 && IsBlank(edit.text[p - 1])) --p;
    while (p > 0 && !IsBlank(edit.text[p - 1])) --p;
    return p;
  };
  // The other way round, word first and then blanks, so 0 in "ab cd" gives 3.
  auto wordRight = [&](int p) {
    while (p < len && !IsBlank(edit.text[p])) ++p;
    while (p < len && IsBlank(edit.text[p])) ++p;
    return p;
  };
  switch (key.key) {
    case kVkLeft:
      if (key.ctrl)
        moveTo(wordLeft(edit.caret));
      else if (!key.shift && edit.HasSelection())
        edit.SetCaret(edit.start());
      else
        moveTo(edit.caret - 1);
      return true;
    case kVkRight:
      if (key.ctrl)
        moveTo(wordRight(edit.caret));
      else if (!key.shift && edit.HasSelection())
        edit.SetCaret(edit.end());
      else
        moveTo(edit.caret + 1);
      return true;
    case kVkHome: moveTo(0); return true;
    case kVkEnd: moveTo(len); return true;
    case kVkDelete:
      if (key.shift || key.ctrl) return true;
      if (edit.HasSelection()) {
        const int s = edit.start();
        edit.text.erase(s, edit.end() - s);
        edit.SetCaret(s);
      } else if (edit.caret < len) {
        edit.text.erase(edit.caret, 1);
      }
      modified = 1;
      return true;
    default: return false;
  }
}
