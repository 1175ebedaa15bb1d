/*
 * Prints the balance of one stock item, or of a set's components, by running a report template
 * whose callbacks supply the figures. PrintStockInquiry takes the request from ISFLD, picks the
 * template by item type and runs it; the callbacks put computed values into the record buffers
 * through Show. For a set, FirstComponent explodes it once, ComponentLine fills the line of the
 * current component and NextComponent moves on. They share one InquiryState, which has to be reset
 * before each run.
 */
#include "stock/stockinquiry.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "qvtable_isfld.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "stock/setexplode.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

// Callbacks here work by filling record buffers, so each returns this emptied expression buffer as
// its text; without tables a constant empty string takes its place.
const char* Empty(CRwtReport* report) {
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  if (db == nullptr) return "";
  db->exprValue[0] = '\0';
  return db->exprValue;
}

// A missing ISFLD counts as a blank date. The result is padded to 8 because the balance functions
// compare dates as 8-byte text.
std::string AsOfDate(CQVData* db) {
  std::string date = db->ISFLD_data != nullptr ? FieldBytes(GetFldISFLD(*db)->inq_date) : std::string();
  if (IsBlank(date)) date = WorkingDate();
  return PadText(date, 8);
}

// A value shown by the template only: the buffer takes it, the record is
// not marked changed, so no move writes it.
void Show(DATA4* d, FIELD4* f, double value) {
  // Read before the assignment, which sets the flag, and put back as it was rather than cleared,
  // so a change already pending stays pending.
  const int changed = d4changed(d, -1);
  f4assignDouble(f, value);
  d4changed(d, changed);
}

// Kept outside the callbacks because they receive only the report and a text. There is one for the
// process, so two inquiries must not run interleaved.
struct InquiryState {
  long setRecord = 0;
  bool exploded = false;
};
InquiryState& State() {
  static InquiryState s;
  return s;
}

const void* MasterBalance(CRwtReport* report, const char*) {
  CQVData* db = report->TableSet();
  if (db == nullptr || db->STMAS_data == nullptr) return Empty(report);
  STMAS_FLD* m = GetFldSTMAS(*db);
  const std::string item = FieldBytes(m->stkcod);
  double qty = 0, value = 0, average = 0;
  GetItemBalanceAtDate(db, item.c_str(), AsOfDate(db).c_str(), &qty, &value, &average);
  Show(db->STMAS_data, m->totbal, qty);
  Show(db->STMAS_data, m->totval, value);
  Show(db->STMAS_data, m->unitpr, average);
  return Empty(report);
}

const void* LocationBalance(CRwtReport* report, const char*) {
  CQVData* db = report->TableSet();
  if (db == nullptr || db->STLOC_data == nullptr) return Empty(report);
  STLOC_FLD* l = GetFldSTLOC(*db);
  const long record = d4recNo(db->STLOC_data);
  const std::string item = FieldBytes(l->stkcod), location = FieldBytes(l->loccod);
  double qty = 0, value = 0;
  GetLocationWorthAtDate(db, item.c_str(), location.c_str(), AsOfDate(db).c_str(), &qty, &value);
  // Must come before Show: d4go loads the stored record and would overwrite the figures just put
  // into the buffer.
  if (d4recNo(db->STLOC_data) != record) d4go(db->STLOC_data, record);
  Show(db->STLOC_data, l->locbal, qty);
  Show(db->STLOC_data, l->locval, value);
  return Empty(report);
}

const void* FirstComponent(CRwtReport* report, const char*) {
  CQVData* db = report->TableSet();
  if (db == nullptr || State().exploded) return Empty(report);
  // Set before the steps that can fail, so a missing item or a failed explosion is not tried again
  // in the same run.
  State().exploded = true;
  ISFLD_FLD* p = GetFldISFLD(*db);
  const std::string set = FieldBytes(p->inq_stkcod), location = FieldBytes(p->inq_loccod);
  if (SeekStockItem(db, set.c_str()) != 0) return Empty(report);
  State().setRecord = d4recNo(db->STMAS_data);
  if (ExplodeSet(db, set.c_str(), location.c_str()) != 0) return Empty(report);
  // Each component's share of the two prices, per unit of it in one set.
  SpreadSetAmounts(1, f4double(p->inq_purpr), 0);
  std::vector<SetComponent>& list = const_cast<std::vector<SetComponent>&>(SetComponents());
  // A share of 60 for 3 units in one set gives 20 per unit; a zero quantity gives 0 instead of a
  // division by zero. ComponentLine reads the results from this same list.
  for (SetComponent& c : list) c.defaultValue1 = c.quantity != 0 ? c.spreadAmount1 / c.quantity : 0;
  SpreadSetAmounts(-1, 0, f4double(p->inq_sellpr));
  for (SetComponent& c : list) c.defaultValue2 = c.quantity != 0 ? c.spreadAmount2 / c.quantity : 0;
  FirstSetComponent(db);
  return Empty(report);
}

const void* ComponentLine(CRwtReport* report, const char*) {
  CQVData* db = report->TableSet();
  if (db == nullptr) return Empty(report);
  GoToSetComponent(db);
  const SetComponent* current = nullptr;
  const long item = d4recNo(db->STMAS_data);
  for (const SetComponent& c : SetComponents())
    if (c.itemRec == item) current = &c;
  if (current == nullptr) return Empty(report);
  const std::string code = FieldBytes(GetFldSTMAS(*db)->stkcod);
  const std::string location = FieldBytes(GetFldISFLD(*db)->inq_loccod);
  double qty = 0, value = 0;
  // The lookup adds an STLOC record when the component has none at a non-blank location. If the
  // location cannot be found or added, both figures stay 0.
  GetLocationWorthAtDate(db, code.c_str(), location.c_str(), AsOfDate(db).c_str(), &qty, &value);
  // Total needed for the sets asked for: 5 sets with 2 of the component in each show 10, while
  // BOMQTY below shows the 2.
  Show(db->STCRD_data, GetFldSTCRD(*db)->trnqty, f4double(GetFldISFLD(*db)->inq_qty) * current->quantity);
  Show(db->STBOM_data, GetFldSTBOM(*db)->bomqty, current->quantity);
  Show(db->STBOM_data, GetFldSTBOM(*db)->costpr, current->defaultValue1);
  Show(db->STBOM_data, GetFldSTBOM(*db)->sellpr, current->defaultValue2);
  Show(db->STLOC_data, GetFldSTLOC(*db)->locbal, qty);
  Show(db->STLOC_data, GetFldSTLOC(*db)->locval, value);
  return Empty(report);
}

const void* NextComponent(CRwtReport* report, const char*) {
  CQVData* db = report->TableSet();
  if (db == nullptr) return Empty(report);
  if (NextSetComponent(db) != 0) {
    // No component is left: from the last record, one step forward reaches the end of the table.
    d4bottom(db->STMAS_data);
  } else {
    // Stands one entry before the set, from where one step forward meets the set again for its
    // next component.
    d4go(db->STMAS_data, State().setRecord);
    d4skip(db->STMAS_data, -1);
  }
  return Empty(report);
}

}  // namespace

// The names are those a template calls, so renaming one here means changing the templates too. The
// null pair ends the table.
const RwtCallback kStockInquiryReportCallbacks[] = {
    {"stinq_masbal", &MasterBalance}, {"stinq_locbal", &LocationBalance}, {"getfirst", &FirstComponent},
    {"getbom", &ComponentLine},       {"testend", &NextComponent},        {nullptr, nullptr}};

std::string StockInquiryTemplate(char itemType, bool secondRight) {
  if (itemType == '0') return secondRight ? "STLOCQ" : "STLOCQB";
  if (itemType == '1' || itemType == '2') return "STSETQ";
  return {};
}

int PrintStockInquiry(CQVData* db, const unsigned char* rights, void* owner, const std::string& outputFile) {
  if (db == nullptr || db->ISFLD_data == nullptr || UseSTMAS(*db) == nullptr) return 1;
  const std::string item = FieldBytes(GetFldISFLD(*db)->inq_stkcod);
  if (SeekStockItem(db, item.c_str()) != 0) return 1;
  const std::string name =
      StockInquiryTemplate(FieldBytes(GetFldSTMAS(*db)->stktyp)[0], rights != nullptr && rights[1] != 0);
  if (name.empty()) return 1;
  // Without this, the flag left by an earlier run would make FirstComponent skip exploding the new
  // set.
  State() = InquiryState{};
  // A stock item's range begins and ends at its own code; a set's has a high end, since
  // NextComponent moves STMAS as far as its last record.
  const std::string to = name == "STSETQ" ? std::string(1, '\xF9') : item;
  const std::string path = MakeLanguagePath((name + ".RWT").c_str());
  CRwtReport report(db, rights, owner, kStockInquiryReportCallbacks);
  int rc = report.LoadTemplate(path.c_str(), ReportPathVariables());
  if (rc != 0) return rc;
  report.SetRange(0, 0, 0, item.c_str(), to.c_str(), 0);
  if (!outputFile.empty()) report.ForceOutputFile(outputFile, 0);
  return report.Run();
}
