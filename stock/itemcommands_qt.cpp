/*
 * Turns a command number from an item form into a key search or a printed report.
 * RunItemFileCommand picks the branch; searches go through Find, prints through Print, which hands
 * a prepared report to its print family. The record filters receive nothing but an owner pointer,
 * so the item types, the table and the starting record reach them through g_types, g_items and
 * g_current, set just before the work and put back after it. ShowItemUserFieldCaptions stands
 * apart and prepares the user fields of a screen.
 */
#include "stock/itemcommands_qt.h"

#include <cstring>
#include <string>

#include "base/resources.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/filter.h"
#include "forms/dataform_qt.h"
#include "forms/findkey.h"
#include "forms/findkey_qt.h"
#include "qvtable_isfld.h"
namespace {

constexpr int kCmdFindName = 53613;
constexpr int kCmdFindBarCode = 53614;
constexpr int kCmdCtrlP = 53602;

// The report and the bar-code search know the form only as their owner;
// the kinds it passes live beside it while a command runs.
const char* g_types = nullptr;
DATA4* g_items = nullptr;
long g_current = 0;

// Reads the table's position at the moment of the call, so it follows a walk over the form's
// table; a null owner skips the record.
int OnlyTheCurrentRecord(void* owner) {
  auto* form = static_cast<CDataForm*>(owner);
  return form != nullptr && d4recNo(form->currentTable) == g_current ? x4keep : x4skipRecord;
}

int OfTheFormsTypes(void* owner) {
  auto* form = static_cast<CDataForm*>(owner);
  DATA4* items = form != nullptr ? form->currentTable : g_items;
  return ItemOfTypes(g_types, items) ? x4keep : x4skipRecord;
}

// Installed with a null argument, so the table can come only from g_items.
int OfTheTableTypes(void*) { return ItemOfTypes(g_types, g_items) ? x4keep : x4skipRecord; }

// Keeps the previous values and restores them on destruction, so one use may nest inside another.
class TypesInForce {
 public:
  TypesInForce(const char* types, DATA4* items) : types_(g_types), items_(g_items) {
    g_types = types;
    g_items = items;
  }
  ~TypesInForce() {
    g_types = types_;
    g_items = items_;
  }
  TypesInForce(const TypesInForce&) = delete;
  TypesInForce& operator=(const TypesInForce&) = delete;

 private:
  const char* types_;
  DATA4* items_;
};

void Find(CDataForm& form, const char* description, int caption, const char* order) {
  if (description == nullptr || form.GetMode() != 0) return;
  std::string text = description;
  // Only the first %s is replaced: "Find %s now" with the prompt Code becomes "Find Code now".
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, SplitCommandText(LoadResourceString(caption)).prompt);
  FindRecordByKey(form, text.c_str(), nullptr);
  if (order != nullptr && form.currentTable != nullptr) form.SelectTag(d4tag(form.currentTable, order));
}

void FindBarCode(CDataForm& form, const ItemFileCommands& commands) {
  // Checked here as well as in Find, because the last search text is cleared before Find gets to
  // look.
  if (commands.findBarCode == nullptr || form.GetMode() != 0) return;
  // The search opens empty, not on the code searched for last.
  if (std::string* last = LastSearchOf("sn").text) last->clear();
  DATA4* items = form.currentTable;
  // A filter already on the table is left in place and not cleared afterwards; the types filter
  // goes on only where there is none.
  const bool filtered = commands.types != nullptr && items != nullptr && items->pFilter == nullptr;
  TypesInForce inForce(commands.types, items);
  if (filtered) SetDbfFilter(items, &OfTheTableTypes, nullptr);
  Find(form, commands.findBarCode, commands.barCodeCaption, nullptr);
  if (filtered) ClearDbfFilter(items);
}

void Print(CDataForm& form, PrintFamily& family, int command, const ItemFileCommands& commands) {
  if (!form.CommandEnabled(kCmdPrint)) {
    form.RunCommand(kCmdPrint);  // a refusal by the right alone says so
    return;
  }
  auto* report = new CRwtReport(&form.formDb, reinterpret_cast<const unsigned char*>(form.rights.data()), &form,
                                commands.reportCallbacks);
  // Compares addresses, so family must be the element inside commands.families and not a copy.
  const bool first = &family == &commands.families.front();
  if (first && commands.firstOnlyCurrent)
    report->SetRecordFilter(&OnlyTheCurrentRecord);
  else if (commands.types != nullptr)
    report->SetRecordFilter(&OfTheFormsTypes);
  if (first && commands.firstBeforePrint != nullptr) report->SetBeforePrintCallback(commands.firstBeforePrint);
  if (first && commands.firstAfterPrint != nullptr) report->SetAfterPrintCallback(commands.firstAfterPrint);
  const long rec = form.currentTable != nullptr ? d4recNo(form.currentTable) : 0;
  // The template may browse the form's table in its own order.
  TAG4* order = form.currentTable != nullptr ? d4tagSelected(form.currentTable) : nullptr;
  TypesInForce inForce(commands.types, form.currentTable);
  const long current = g_current;
  g_current = rec;
  PrintFamilyCommand(form, family, command, report);
  g_current = current;
  if (form.currentTable != nullptr) d4tagSelect(form.currentTable, order);
  // At end of file the record number is one past the count, and without a table it is 0; neither
  // is gone to.
  if (rec > 0 && rec <= d4recCount(form.currentTable)) d4go(form.currentTable, rec);
  form.ShowRecord();
}

}  // namespace

bool ItemOfTypes(const char* types, DATA4* items) {
  if (types == nullptr) return true;
  if (items == nullptr) return false;
  FIELD4* type = d4field(items, "STKTYP");
  // With types "12" a record of type 1 passes and one of type 0 does not. strchr also finds the
  // terminating null, hence the last test.
  return type != nullptr && std::strchr(types, f4ptr(type)[0]) != nullptr && f4ptr(type)[0] != '\0';
}

bool RunItemFileCommand(CDataForm& form, int command, const ItemFileCommands& commands) {
  switch (command) {
    case kCmdFindKey: Find(form, commands.findCode, commands.codeCaption, commands.codeOrder); return true;
    case kCmdFindName: Find(form, commands.findName, commands.nameCaption, commands.nameOrder); return true;
    case kCmdFindBarCode: FindBarCode(form, commands); return true;
    default: break;
  }
  if (commands.families.empty()) return false;
  // Each step feeds the next: Ctrl+P may become kCmdPrint, that becomes kCmdPrintFirst, and
  // kCmdPrintFirst + 1 then becomes the first family's own first + 1.
  if (command == kCmdCtrlP && commands.ctrlP != 0) command = commands.ctrlP;
  if (command == kCmdPrint) command = kCmdPrintFirst;
  if (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2)
    command = commands.families.front().first + (command - kCmdPrintFirst);
  PrintFamily* family = FindPrintFamily(commands.families, command);
  if (family == nullptr) return false;
  // True means the command was recognised; outside mode 0 nothing is printed.
  if (form.GetMode() == 0) Print(form, *family, command, commands);
  return true;
}

void ShowItemUserFieldCaptions(CDataForm& form) {
  // The lists run in step: index i is the same field in kLabels, kFields and the company captions.
  static const char* const kLabels[] = {"ST_DAT1", "ST_DAT2", "ST_NUM1", "ST_STR1", "ST_STR2", "ST_STR3", "ST_STR4"};
  static const char* const kFields[] = {"DAT1", "DAT2", "NUM1", "STR1", "STR2", "STR3", "STR4"};
  DATA4* params = UseISFLD(form.formDb);
  if (params == nullptr) return;
  if (d4recNo(params) < 1) d4top(params);
  const CompanyValues& company = Company();
  for (int i = 0; i < 7; ++i) {
    if (FIELD4* label = d4field(params, kLabels[i])) f4assign(label, company.captions[i]);
    if (company.captionUsed[i]) continue;
    for (const std::string& name : {std::string("ISFLD->") + kLabels[i], std::string(kFields[i])})
      if (FieldDesc* desc = form.FindField(name)) {
        desc->editState = desc->screenEditState = 0;
        if (desc->control != nullptr) desc->control->setEnabled(false);
      }
  }
}
