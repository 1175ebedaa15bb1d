// The account-number change.
#include "ledger/accnumchange.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "forms/screendef.h"
#include "ledger/glacc.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_gljnlit.h"
#include "qvtable_glrepit.h"
#include "qvtable_isinfo.h"
namespace {

constexpr int kLinkFieldCount = 46;  // ACCNUM00 .. ACCNUM45 of the company record

// Compares as many bytes as the key has, so whatever follows them in the field doesn't matter; a
// missing field counts as no match.
bool StartsWith(FIELD4* f, const std::string& key) {
  return f != nullptr && std::strncmp(f4str(f), key.c_str(), key.size()) == 0;
}

// Every record whose field starts with the old number, sought again on the
// table's tag after each write; the records are written in one save.
int RenameSought(DATA4* d, FIELD4* f, const std::string& oldKey, const std::string& newKey) {
  if (d == nullptr || f == nullptr) return 0;
  WriteScope save;
  int guard = 0;
  // Writing the new number takes the record out of the old key's place in the tag, so the next
  // seek finds another one. A skip would go on from the new key's place instead. The guard ends a
  // loop whose records keep being found.
  while (d4seekN(d, oldKey.c_str(), kAccountWidth) == 0 && !d4eof(d) && StartsWith(f, oldKey)) {
    f4assignN(f, newKey.c_str(), kAccountWidth);
    if (save.Write(d, d4recNo(d)) != 0 || ++guard > 10000000) break;
  }
  return save.Commit();
}

// Statement-design lines of types A, B and I that read exactly the account.
int RenameStatementLines(CQVData* db, const std::string& oldKey, const std::string& newKey) {
  const bool wasOpen = db->GLREPIT_data != nullptr;
  DATA4* d = UseGLREPIT(*db);
  if (d == nullptr) {
    // Clears CodeBase's error code, so that a table that can't be opened counts as nothing to
    // rename and later calls still work.
    error4set(&db->cb4, 0);
    return 0;
  }
  FIELD4* type = d4field(d, "LINTYP");
  FIELD4* source = d4field(d, "SRCDAT");
  WriteScope save;
  TAG4* tag = d4tagSelected(d);
  // Without a tag the walk goes in record order, where a changed key can't move a record ahead of
  // the walk or behind it. The caller's tag is put back before the commit.
  d4tagSelect(d, nullptr);
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    const char t = f4str(type)[0];
    if ((t != 'A' && t != 'B' && t != 'I') || !StartsWith(source, oldKey)) continue;
    f4assignN(source, newKey.c_str(), kAccountWidth);
    if (save.Write(d, d4recNo(d)) != 0) break;
  }
  d4tagSelect(d, tag);
  const int rc = save.Commit();
  if (!wasOpen) CloseGLREPIT(*db);
  return rc;
}

// The company's link accounts that hold the old number.
int RenameLinkAccounts(CQVData* db, const std::string& oldKey, const std::string& newKey) {
  DATA4* info = db->ISINFO_data != nullptr ? db->ISINFO_data : UseISINFO(*db);
  if (info == nullptr || d4go(info, 1) != 0) return 0;
  bool changed = false;
  for (int i = 0; i < kLinkFieldCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ACCNUM%02d", i);
    FIELD4* f = d4field(info, name);
    if (f == nullptr) {
      // A link field absent from this table is passed over; the error its lookup left is cleared
      // first.
      error4set(&db->cb4, 0);
      continue;
    }
    if (!StartsWith(f, oldKey)) continue;
    f4assignN(f, newKey.c_str(), kAccountWidth);
    changed = true;
  }
  // Without a match the company record isn't written at all.
  if (!changed) return 0;
  WriteScope save;
  save.Write(info, 1);
  return save.Commit();
}

}  // namespace

int ChangeAccountNumber(CQVData* db, const std::string& newNumber, std::vector<std::string>* notDone) {
  DATA4* glacc = db->GLACC_data;
  if (glacc == nullptr || d4recNo(glacc) < 1) return kCascadeRefused;
  const long rec = d4recNo(glacc);
  const AccountFacts account = CurrentAccount(db);
  const std::string oldKey = AccountKey(account.number);
  const std::string newKey = AccountKey(newNumber);
  // Both numbers are compared as AccountKey gives them, and a number already in the chart is
  // refused before anything is written.
  if (oldKey == newKey || ReadAccount(db, newKey, nullptr)) return kCascadeRefused;

  RenameStatementLines(db, oldKey, newKey);
  if (account.type == '1') {
    // A summary account holds no postings: its children follow it.
    TAG4* tag = d4tagSelected(glacc);
    WriteScope save;
    for (const AccountFacts& child : ChildAccounts(db, oldKey)) {
      // Children are reached by record number, so a changed parent can't upset the position
      // through the tag's order.
      d4go(glacc, child.record);
      f4assignN(GetFldGLACC(*db)->parent, newKey.c_str(), kAccountWidth);
      if (save.Write(glacc, child.record) != 0) break;
    }
    // The loop leaves the table on a child, so the account is gone to again; its own number joins
    // the children's save.
    d4go(glacc, rec);
    f4assignN(GetFldGLACC(*db)->accnum, newKey.c_str(), kAccountWidth);
    save.Write(glacc, rec);
    const int rc = save.Commit();
    d4tagSelect(glacc, tag);
    d4go(glacc, rec);
    return rc == 0 ? kCascadeDone : kCascadeRefused;
  }

  // RenameSought seeks on the selected tag, so the table has to come from the call that selects
  // it.
  if (DATA4* lines = SelectGLJNLIT2(*db)) RenameSought(lines, GetFldGLJNLIT(*db)->accnum, oldKey, newKey);
  if (DATA4* balances = SelectGLBAL1(*db)) RenameSought(balances, GetFldGLBAL(*db)->accnum, oldKey, newKey);
  RenameLinkAccounts(db, oldKey, newKey);
  // The cascade is handed the number field of the current record, which therefore has to be the
  // account again.
  d4go(glacc, rec);
  const int rc = ChangeCodeCascade(db, CodeKind::LedgerAccount, GetFldGLACC(*db)->accnum, newKey.c_str(), notDone);
  // The next posting takes the new number from the slots.
  ReloadLinkAccounts(db);
  d4go(glacc, rec);
  return rc;
}

// Returns 1 to accept. A blank number is turned down without a message, one on file with a box
// naming it.
int ValidateChangedAccountNumber(CallbackCall& call) {
  if (call.text == nullptr || call.form == nullptr || call.form->db == nullptr) return 0;
  if (IsBlank(*call.text)) return 0;
  if (ReadAccount(call.form->db, *call.text, nullptr)) {
    ShowErrorBox(kMsgCodeExists, call.text->c_str());
    return 0;
  }
  return 1;
}

const CallbackEntry kAccountNumberChangeCallbacks[] = {
    {"v_accnum_x", ValidateChangedAccountNumber},
    {nullptr, nullptr},
};
