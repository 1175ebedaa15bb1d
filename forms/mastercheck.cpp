// The new bank-account code's check and the company's default bank account.
#include "forms/mastercheck.h"

#include <cstring>
#include <string>

#include "base/messages.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/screendef.h"
#include "qvtable_isinfo.h"
namespace {
constexpr int kMsgCodeExists = 4;
}  // namespace

int NewBankAccountCheck(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  std::string code = call.text->substr(0, 2);
  // Codes are compared at the key's full two characters, so "A" is looked up as "A" and a blank.
  code.resize(2, ' ');
  if (code == "  ") return 0;
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  DATA4* bkmas = db != nullptr ? db->BKMAS_data : nullptr;
  TAG4* tag = bkmas != nullptr ? d4tag(bkmas, "BKMAS1") : nullptr;
  // Without a form, its database or the BKMAS1 tag there is no index to search, and the code is
  // accepted.
  if (tag == nullptr) return 1;
  // The index as other users left it, without moving the form's record.
  t4versionCheck(tag, 0, 1);
  if (tfile4seek(tag, code.data(), 2) == 0) {
    ShowMessage(kMsgError, kMsgCodeExists, code.c_str());
    return 0;
  }
  return 1;
}

int ChangeDefaultBankAccount(CQVData* db, const char* oldCode, const char* newCode) {
  // Remembered so that ISINFO is closed at the end only if this call opened it.
  const bool wasOpen = code4data(&db->cb4, "ISINFO") != nullptr;
  DATA4* info = UseISINFO(*db);
  int result = -1;
  if (info != nullptr && d4go(info, 1) == 0) {
    FIELD4* bank = d4field(info, "BNKDEP");
    result = 0;
    // f4ptr points into the record buffer, where the field has no terminating zero, so exactly two
    // characters are compared.
    if (bank != nullptr && std::strncmp(f4ptr(bank), oldCode, 2) == 0) {
      // From here only a completed write gives 0; a record that names another account needs no
      // change and has 0 already.
      result = -1;
      if (LockRecord(info, 0) == 0) {
        f4assign(bank, newCode);
        result = d4write(info, 1, 0) == 0 ? 0 : -1;
        d4unlock(info);
      }
    }
  }
  // CodeBase calls refuse to work while an error code is set, so a failure here is cleared and
  // told by the result alone.
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  if (!wasOpen) CloseISINFO(*db);
  return result;
}

const CallbackEntry kMasterCallbacks[] = {
    {"v_bnkacc_x", &NewBankAccountCheck},
    {nullptr, nullptr},
};
