// The remark editor and the standard notes over a form.
#include "forms/remarks_qt.h"

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit.h"
#include "forms/remarks.h"
#include "forms/subscreen_qt.h"
#include "qvtable_istab.h"
#include "shell/rights.h"

namespace {

constexpr int kLibNoEditRight = 1021;
constexpr int kLibMsgDuplicate = 1029;
constexpr int kNoteTableType = 51;

// One-shot: EditRemarks takes the flag and clears it before its early returns, so a request made
// for one key cannot make a later editor read-only.
bool g_nextReadOnly = false;

}  // namespace

void SetRemarksReadOnly(bool readOnly) { g_nextReadOnly = readOnly; }

// The lines travel through the text fields of ISFLD: LoadRemarkLines fills them, the sub-screen
// edits them there and StoreRemarkLines reads them back. A read-only run returns 0 whatever the
// user pressed.
int EditRemarks(CDataForm& form, const std::string& key, int keyLength) {
  std::string k = key.substr(0, static_cast<size_t>(std::max(0, keyLength)));
  const bool readOnly = g_nextReadOnly;
  g_nextReadOnly = false;
  if (IsBlank(k) || form.db == nullptr || form.db->ISFLD_data == nullptr) return 0;
  RemarkEditorState& state = RemarkEditor();
  state.readOnly = readOnly;
  state.currentLine = 0;
  state.notePicked = false;
  // Notes are kept by document type: its two letters, then blanks.
  state.noteType = k.substr(0, 2);
  // A key "IV0001" gives "IV" and two blanks. AddStandardNote relies on the width of four when it
  // builds its search key.
  state.noteType.resize(4, ' ');
  RemarkBuffer buf;
  buf.key = k;
  // Loading stays outside the loop: a second load after a failed store would overwrite the lines
  // just typed.
  LoadRemarkLines(form.db, &buf);
  for (;;) {
    const int result =
        RunSubScreen(form, "ISREMARK", kRemarkDialog, nullptr, 0, nullptr, nullptr, readOnly ? 1 : 0);
    if (result != 1 || readOnly) return 0;
    const int stored = StoreRemarkLines(form.db, &buf);
    if (stored >= 0) return stored;
    // Nothing was stored: the user sees the typed lines again.
  }
}

int EditRemarksLong(CDataForm& form, const std::string& key) { return EditRemarks(form, key, 15); }

// Builds the key and hands over the read-only wish through the one-shot flag, so nothing may come
// between SetRemarksReadOnly and EditRemarks.
int EditDocRemarks(CDataForm& form, const std::string& documentNumber, const std::string& keyTail,
                   const std::string& readOnlyText) {
  if (form.IsNoRecord()) return -1;
  if (form.rights[kRightAdd] == 0 && form.rights[kRightEdit] == 0) {
    std::string user = TrimmedRight(CurrentUser().userId);
    std::string module = TrimmedRight(form.formDb.moduleCode != nullptr ? form.formDb.moduleCode : "");
    ShowLibMessage(kMsgError, kLibNoEditRight, user.c_str(), module.c_str());
    return -1;
  }
  const std::string key = documentNumber + "@" + keyTail;
  SetRemarksReadOnly(!readOnlyText.empty() && !IsBlank(readOnlyText));
  // The full size is passed, so the cut in EditRemarks leaves this key whole.
  return EditRemarks(form, key, static_cast<int>(key.size()));
}

// Returns 0 after an F6 that was answered with the list, otherwise 1. With a note just picked, F6
// falls through and the line is accepted.
int RemarkLineCheck(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  const bool picked = RemarkEditor().notePicked;
  // Cleared on every call, so a picked note excuses one check and no more.
  RemarkEditor().notePicked = false;
  // F6 is answered once: the checks that follow see it no more.
  if (form != nullptr && form->lastKey == kVkF6) {
    form->lastKey = 0;
    if (!picked) {
      if (ScreenCallback list = NoteListHook()) list(call);
      return 0;
    }
  }
  if (call.desc != nullptr && call.field != nullptr && call.form != nullptr && call.form->db != nullptr &&
      call.form->db->ISFLD_data != nullptr) {
    const int number = f4number(call.field) - 1 - kRemarkFirstIsfldField;
    // The number alone is not enough, since a field of another table can have the same one; the
    // field must belong to ISFLD too.
    if (f4data(call.field) == call.form->db->ISFLD_data && number >= 0 && number < kRemarkLines)
      RemarkEditor().currentLine = number + 1;
  }
  return 1;
}

int AddStandardNote(CallbackCall& call) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  // Called from the list, the form is reached through the lookup.
  if (form == nullptr && call.lookup != nullptr) form = dynamic_cast<CDataForm*>(call.lookup->form);
  if (form == nullptr || form->db == nullptr) return -1;
  DATA4* istab = UseISTAB(*form->db);
  if (istab == nullptr) {
    error4set(&form->db->cb4, 0);
    return -1;
  }
  const std::string noteType = RemarkEditor().noteType;
  const std::string caption = LoadResourceString(kStringAddNote) + noteType;
  d4blank(istab);
  // A note not added leaves nothing in the buffer for a later write.
  auto refuse = [istab] {
    d4changed(istab, 0);
    return -1;
  };
  if (RunSubScreen(*form, "ISNOTEAD.SCN", kNoteAddDialog, nullptr, 1, nullptr, caption.c_str(), 0) != 1)
    return refuse();
  f4assign(d4fieldJ(istab, 1), std::to_string(kNoteTableType).c_str());
  f4assign(d4fieldJ(istab, 2), noteType.c_str());
  // The append position is ours for the append only; a refusal adds nothing.
  if (LockRecord(istab, 1) != 0) return refuse();
  // Another user may have added the same note meanwhile.
  if (TAG4* notes = d4tag(istab, "ISTAB3")) {
    // Field contents have no terminating null, so the 4 and 20 characters are copied by length
    // into a 24-character key.
    const std::string key = std::string(f4ptr(d4fieldJ(istab, 2)), 4) + std::string(f4ptr(d4fieldJ(istab, 3)), 20);
    t4versionCheck(notes, 0, 1);
    // The search runs under the append lock: done earlier, it could miss a note added between
    // search and append.
    if (tfile4seek(notes, key.data(), static_cast<int>(key.size())) == 0) {
      d4unlock(istab);
      ShowLibMessage(kMsgError, kLibMsgDuplicate, TrimmedRight(key.substr(4)).c_str());
      return refuse();
    }
  }
  const int rc = d4append(istab);
  d4unlock(istab);
  if (rc != 0) {
    // A negative code would stay pending and stop later calls on the form's tables.
    if (error4code(&form->db->cb4) < 0) error4set(&form->db->cb4, 0);
    return refuse();
  }
  return 0;
}

const CallbackEntry kRemarkCallbacks[] = {
    {"v_note", &RemarkLineCheck},
    {"isnote_Add", &AddStandardNote},
    {nullptr, nullptr},
};
