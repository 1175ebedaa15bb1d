// Add and Edit events of the code-table lists (see codetable_qt.h). Each
// takes its lock first and checks every step; a failure refuses (-1), so
// the list never takes a record that was not stored.
#include "forms/codetable_qt.h"

#include <cstring>
#include <string>

#include "base/resources.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/codetable.h"
#include "forms/dataform_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "qvtable_istab.h"

namespace {

constexpr int kStringAddTable = 28530;
constexpr int kStringAddDepartment = 28531;
constexpr int kStringEditTable = 28532;
constexpr int kStringEditDepartment = 28533;

std::string ListType(const LookupDesc* lookup) {
  std::string type;
  if (lookup != nullptr && lookup->keys != nullptr && lookup->keys->count > 0) type = lookup->keys->keys[0].prefix;
  type.resize(2, ' ');
  return type.substr(0, 2);
}

// The width of the field whose list this is; the type's code width when no
// field of the form holds it.
int OpeningFieldWidth(FormScreen& form, const LookupDesc* lookup, const std::string& type) {
  for (const auto& desc : form.fields)
    if (desc->lookup)
      for (const LookupSlot& slot : desc->lookup->entries)
        if (slot.desc.get() == lookup) return desc->width;
  return GetCodeWidth(type.c_str());
}

std::string Caption(int stringId, const std::string& suffix) {
  return LoadResourceString(stringId) + suffix;
}

const char* ScreenOf(bool second, const std::string& type) {
  if (second) return "ISTABAD2.SCN";
  return type == "50" ? "ISDEPADD.SCN" : "ISTABADD.SCN";
}

int AddEntry(CallbackCall& call, bool second) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  if (form == nullptr || form->db == nullptr || form->db->ISTAB_data == nullptr) return -1;
  DATA4* codes = form->db->ISTAB_data;
  const std::string type = ListType(call.lookup);
  d4blank(codes);
  f4assign(GetFldISTAB(*form->db)->tabtyp, type.c_str());
  SetCodeKindWidth(codes, OpeningFieldWidth(*form, call.lookup, type));
  const std::string caption =
      type == "50" ? Caption(kStringAddDepartment, "") : Caption(kStringAddTable, type);
  if (RunSubScreen(*form, ScreenOf(second, type), kCodeEntryAddDialog, nullptr, 1, nullptr, caption.c_str(), 0) != 1)
    return -1;
  return AppendCodeEntry(form->db);
}

int EditEntry(CallbackCall& call, bool second) {
  auto* form = dynamic_cast<CDataForm*>(call.form);
  if (form == nullptr || form->db == nullptr || form->db->ISTAB_data == nullptr) return -1;
  DATA4* codes = form->db->ISTAB_data;
  const long record = d4recNo(codes);
  if (record < 1 || record > d4recCount(codes)) return -1;
  // The entry as stored under the lock, not as this list last read it.
  if (LockRecord(codes, 0) != 0) return -1;
  d4go(codes, record);
  const std::string type = ListType(call.lookup);
  SetCodeKindWidth(codes, OpeningFieldWidth(*form, call.lookup, type));
  const std::string caption =
      type == "50" ? Caption(kStringEditDepartment, "") : Caption(kStringEditTable, FieldBytes(GetFldISTAB(*form->db)->tabtyp));
  if (RunSubScreen(*form, ScreenOf(second, type), kCodeEntryEditDialog, nullptr, 0, nullptr, caption.c_str(), 0) != 1) {
    d4changed(codes, 0);
    d4unlock(codes);
    return -1;
  }
  SetCodeKindWidth(codes, -1);
  const int rc = d4write(codes, record, 0);
  d4unlock(codes);
  if (rc != 0) {
    error4set(codes->codeBase, 0);
    return -1;
  }
  return 0;
}

int Add(CallbackCall& call) { return AddEntry(call, false); }
int Add2(CallbackCall& call) { return AddEntry(call, true); }
int Edit(CallbackCall& call) { return EditEntry(call, false); }
int Edit2(CallbackCall& call) { return EditEntry(call, true); }

}  // namespace

const CallbackEntry kCodeTableEventCallbacks[] = {
    {"istab_Add", &Add}, {"istab_Edit", &Edit}, {"istab_Add2", &Add2}, {"istab_Edit2", &Edit2}, {nullptr, nullptr},
};
