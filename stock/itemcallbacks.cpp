#include "stock/itemcallbacks.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/screendef.h"
#include "forms/sharedcallbacks.h"
#include "qvtable_artrnrm.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "stock/itemfiles.h"
#include "stock/stockio.h"

namespace {

constexpr int kModeAdd = 1;
constexpr int kModeEdit = 2;
constexpr int kMsgExists = 4;
constexpr int kMsgMustBePositive = 13;
constexpr int kMsgNeedsCostMethod = 2171;
constexpr int kMsgNotStockMethod = 2685;

CQVData* Db(CallbackCall& call) { return call.form != nullptr ? call.form->db : nullptr; }

bool BlankByPicture(const std::string& text, const char* picture, int width) {
  const std::string padded = PadText(text, static_cast<size_t>(width));
  return IsBlankMasked(padded.c_str(), picture != nullptr && *picture != '\0' ? picture : nullptr, width) != 0;
}

// A callback of the global screen table by name; refuses when it is missing.
int Global(const char* name, CallbackCall& call) {
  ScreenCallback f = ResolveCallback(nullptr, name);
  return f != nullptr ? f(call) : 0;
}

char ItemType(CQVData* db) { return db->STMAS_data != nullptr ? f4ptr(GetFldSTMAS(*db)->stktyp)[0] : '0'; }

// v_stkcod_dup: a new item code, not blank by the company's picture and
// free on STMAS1.
int NewItemCode(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || call.text == nullptr || db->STMAS_data == nullptr) return 0;
  if (call.form->mode == kModeEdit) return 1;
  const CompanyValues& company = Company();
  if (BlankByPicture(*call.text, company.stockPicture, 20)) return 0;
  if (company.stockPictureLength > 0 && call.text->size() > static_cast<size_t>(company.stockPictureLength))
    call.text->resize(static_cast<size_t>(company.stockPictureLength));
  f4assign(GetFldSTMAS(*db)->stkcod, call.text->c_str());
  return CheckDuplicateKey(call.form, call.text->c_str(), 20, nullptr, d4tag(db->STMAS_data, "STMAS1"), "", 0, 0) ==
                 0
             ? 1
             : 0;
}

// barcod_chkdup: a bar code is blank or no other item's.
int UniqueBarCode(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || call.text == nullptr || db->STMAS_data == nullptr) return 0;
  if (PadText(*call.text, 20) == std::string(20, ' ')) return 1;
  f4assign(GetFldSTMAS(*db)->barcod, call.text->c_str());
  return CheckDuplicateKey(call.form, call.text->c_str(), 20, nullptr, d4tag(db->STMAS_data, "STMAS9"), "", 0,
                           call.form->mode == kModeEdit) == 0
             ? 1
             : 0;
}

// v_stkcods: the alternative code is blank or an existing item.
int AlternativeCode(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  if (BlankByPicture(*call.text, Company().stockPicture, 20)) return 1;
  return Global("fi_valid", call);
}

// vST_qucod: the small unit; the purchase and sales units follow it.
int SmallUnit(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || call.text == nullptr || db->STMAS_data == nullptr) return 0;
  STMAS_FLD* m = GetFldSTMAS(*db);
  const char type = ItemType(db);
  const bool noStock = type == '4' || type == '5';
  if (noStock && PadText(*call.text, 2) == "  ") {
    f4assign(m->pqucod, "");
    f4assign(m->squcod, "");
    call.form->RequestRedisplay();
    return 1;
  }
  if (Global("v_qutab", call) == 0) return 0;
  const std::string unit = PadText(*call.text, 2);
  if (noStock || FieldBytes(m->pqucod) == "  ") {
    f4assign(m->pqucod, unit.c_str());
    f4assignDouble(m->pfactor, 1);
  }
  if (noStock || FieldBytes(m->squcod) == "  ") {
    f4assign(m->squcod, unit.c_str());
    f4assignDouble(m->sfactor, 1);
  }
  call.form->RequestRedisplay();
  return 1;
}

// vST_cfactor: a big unit needs a ratio above zero.
int BigUnitRatio(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || call.text == nullptr || db->STMAS_data == nullptr) return 0;
  if (FieldBytes(GetFldSTMAS(*db)->cqucod) != "  ") {
    if (std::atof(call.text->c_str()) <= 0) {
      ShowErrorBox(kMsgMustBePositive);
      return 0;
    }
    return 1;
  }
  // Only a ratio that is not zero yet becomes "0": a changed text stops a
  // Save at the field, and a zero one would stop every Save of the item.
  const double ratio = std::atof(call.text->c_str());
  if (ratio != 0 && CompareAmounts(ratio, 0) == 0) *call.text = "0";
  return 1;
}

// STqutabsl: the unit list; a unit chosen while adding brings its factor
// into the field after the unit field.
int UnitWithRatio(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || call.text == nullptr) return 0;
  if (Global("qutabsl", call) != 1) return 0;
  if (call.form->mode == kModeAdd && call.field != nullptr && db->ISTAB_data != nullptr) {
    DATA4* table = f4data(call.field);
    const int next = f4number(call.field) + 1;
    FIELD4* factor = d4numFields(db->ISTAB_data) >= 8 ? d4fieldJ(db->ISTAB_data, 8) : nullptr;
    if (table != nullptr && next <= d4numFields(table) && factor != nullptr)
      f4assignDouble(d4fieldJ(table, next), f4double(factor));
  }
  return 1;
}

// f_can: the field is open when the company's switch (ISINFO field 127) is on.
int CompanySwitchOn(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->ISINFO_data == nullptr || d4numFields(db->ISINFO_data) < 127) return 0;
  return f4ptr(d4fieldJ(db->ISINFO_data, 127))[0] == 'Y' ? 1 : 0;
}

// v_stkcod_x: the new code of a code change is not blank and no item's.
int FreeNewItemCode(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || call.text == nullptr || db->STMAS_data == nullptr) return 0;
  const std::string code = PadText(*call.text, 20);
  if (code == std::string(20, ' ')) return 0;
  if (KeyExists(d4tag(db->STMAS_data, "STMAS1"), code.c_str())) {
    ShowErrorBox(kMsgExists, code.c_str());
    return 0;
  }
  return 1;
}

// v_acccod: a stock item or set takes an average or FIFO set; another item
// may leave it blank and never takes one.
int ItemAccountSet(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || call.text == nullptr) return 0;
  const char type = ItemType(db);
  const bool stock = type < '3';
  const std::string code = PadText(*call.text, 4);
  if (!stock && code == "    ") return 1;
  DATA4* sets = db->ISACC_data;
  char method = 0;
  TAG4* old = sets != nullptr ? d4tagSelected(sets) : nullptr;
  const long rec = sets != nullptr ? d4recNo(sets) : 0;
  auto back = [&] {
    if (sets == nullptr) return;
    d4tagSelect(sets, old);
    if (rec > 0 && rec <= d4recCount(sets)) d4go(sets, rec);
  };
  if (sets != nullptr && code != "    ") {
    d4tagSelect(sets, d4tag(sets, "ISACC1"));
    if (d4seek(sets, ("S" + code).c_str()) == 0) method = f4ptr(d4field(sets, "METHOD"))[0];
    d4tagSelect(sets, old);
  }
  if (method == 0 && code != "    ") {
    back();
    ShowErrorBox(kMsgAccountSetMissing, FieldBytes(GetFldSTMAS(*db)->stkcod).c_str(), code.c_str());
    return 0;
  }
  const bool costed = method == 'A' || method == 'F';
  if ((!stock && costed) || (stock && !costed)) {
    back();
    ShowErrorBox(stock ? kMsgNeedsCostMethod : kMsgNotStockMethod);
    return 0;
  }
  // The set taken stays the related record: the method and name shown
  // beside the field are the new set's, as the relation finds them once
  // the item is read again.
  return 1;
}

// v_mmdd: a season day.
int SeasonDay(CallbackCall& call) { return call.text != nullptr && IsValidSeasonDay(*call.text) ? 1 : 0; }

// stmin_Add: a new reorder line belongs to the location on screen; it is
// stored here (1).
int ReorderLineAdd(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || db->STMIN_data == nullptr || db->STLOC_data == nullptr) return -1;
  return AddReorderLine(db) == 0 ? 1 : -1;
}

// vgrid_loccod: a location of the code table, once per item.
int GridLocation(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || call.text == nullptr || db->STLOC_data == nullptr || db->STMAS_data == nullptr) return 0;
  if (Global("v_tab", call) == 0) return 0;
  const std::string item = FieldBytes(GetFldSTMAS(*db)->stkcod);
  TAG4* tag = d4tag(db->STLOC_data, "STLOC1");
  // A row being edited keeps its own location: its key is no duplicate.
  if (tag != nullptr && call.form->mode == kModeEdit && call.form->GridRowEditState(*call.desc) == 2) {
    const std::string key = PadText(item, 20) + PadText(call.text->substr(0, std::min<size_t>(call.text->size(), 4)), 4);
    t4versionCheck(tag, 0, 0);
    if (tfile4seek(tag, key.data(), static_cast<int>(key.size())) == 0 &&
        tfile4recNo(tag) == d4recNo(db->STLOC_data))
      return 1;
  }
  return CheckDuplicateKey(call.form, call.text->c_str(), 4, nullptr, tag, item.c_str(), 20, 0) == 0 ? 1 : 0;
}

// v_lotdat: a lot is dated before the first period.
int LotDate(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  char start[9] = {0};
  if (GetPeriodDates(1, start, nullptr) != 0) return 1;
  if (PadText(*call.text, 8) < std::string(start, 8)) return 1;
  ShowErrorBox(kMsgLotDateInYear);
  return 0;
}

// vlot_seqnum: a lot number is not blank, stands right-aligned when it is
// digits, and is the item's only lot of that number at its location.
int LotNumber(CallbackCall& call) {
  CQVData* db = Db(call);
  if (call.text == nullptr || db == nullptr || db->STCRD_data == nullptr) return 0;
  std::string number = PadText(call.text->substr(0, std::min<size_t>(call.text->size(), 3)), 3);
  if (number == "   ") return 0;
  std::string digits;
  bool allDigits = true;
  for (char ch : number) {
    if (ch == ' ' || ch == static_cast<char>(0xA0)) continue;
    if (ch < '0' || ch > '9') allDigits = false;
    digits += ch;
  }
  if (allDigits) number = std::string(3 - digits.size(), ' ') + digits;
  *call.text = number;
  STCRD_FLD* c = GetFldSTCRD(*db);
  const std::string key = FieldBytes(c->stkcod) + FieldBytes(c->loccod);
  // The row being changed is no duplicate of itself.
  const long self = call.line > 0 ? call.line : 0;
  if (db->STCRDX_data == nullptr) OpenStockClones(db);
  DATA4* x = db->STCRDX_data;
  if (x == nullptr) return 1;
  char start[9] = {0};
  const std::string periodStart = GetPeriodDates(1, start, nullptr) == 0 ? std::string(start, 8) : std::string(8, '9');
  TAG4* old = d4tagSelected(x);
  d4tagSelect(x, d4tag(x, "STCRD9"));
  t4versionCheck(d4tagSelected(x), 0, 0);
  STCRD_FLD* f = reinterpret_cast<STCRD_FLD*>(x->pFld);
  bool taken = false;
  for (int rc = d4seek(x, key.c_str()); rc >= 0 && rc != 3 && !d4eof(x); rc = d4skip(x, 1)) {
    if (FieldBytes(f->stkcod) + FieldBytes(f->loccod) != key || FieldBytes(f->docdat) >= periodStart) break;
    if (d4recNo(x) != self && PadText(FieldBytes(f->docnum), 12).substr(0, 3) == number &&
        PadText(FieldBytes(f->docnum), 12).substr(3) == std::string(9, ' ')) {
      taken = true;
      break;
    }
  }
  d4tagSelect(x, old);
  if (!taken) return 1;
  ShowLibErrorBox(1029, number.c_str());
  return 0;
}

}  // namespace

int SelectOpeningLot(CallbackCall& call) {
  CQVData* db = Db(call);
  if (db == nullptr || call.desc == nullptr || call.text == nullptr || db->STCRDX_data == nullptr) return 0;
  FormScreen& form = *call.form;
  form.SelectFieldLookup(db->STCRDX_data, *call.desc);
  if (!call.desc->lookup || !call.desc->lookup->entries[0].desc) form.LoadLookup("STLOTSL", *call.desc, 1);
  if (!call.desc->lookup || !call.desc->lookup->entries[0].desc) return 0;
  LookupSlot& slot = call.desc->lookup->entries[0];
  std::string chosen = *call.text;
  const int result = RunSelectList(*slot.desc, call.desc, &chosen, 15);
  if (result == 1) {
    STCRD_FLD* f = reinterpret_cast<STCRD_FLD*>(db->STCRDX_data->pFld);
    *call.text = FieldBytes(f->docnum) + FieldBytes(f->seqnum);
  }
  slot.desc->wholeTable = 0;
  slot.desc->foundRow = 0;
  return result == 1 ? 1 : 0;
}

int ChangeStockItemCode(CQVData* db, const std::string& newCode) {
  if (db == nullptr || db->STMAS_data == nullptr) return -1;
  const std::string oldCode = FieldBytes(GetFldSTMAS(*db)->stkcod);
  const std::string code = PadText(newCode, 20);
  std::vector<std::string> notDone;
  const int rc = ChangeCodeCascade(db, CodeKind::StockItem, GetFldSTMAS(*db)->stkcod, code.c_str(), &notDone);
  if (rc != kCascadeDone) return rc;
  // The remarks follow the finished cascade; they hold the code in their
  // first 20 characters (DOCNUM 12 + KEYTAIL 8).
  DATA4* remarks = UseARTRNRM(*db);
  if (remarks == nullptr) return 1;
  std::vector<long> recs;
  {
    TAG4* old = d4tagSelected(remarks);
    d4tagSelect(remarks, d4tag(remarks, "ARTRNRM1"));
    for (int r = d4seekN(remarks, oldCode.c_str(), 20); r == 0 && !d4eof(remarks); r = d4skip(remarks, 1)) {
      if (std::string(d4record(remarks) + 1, 20) != oldCode) break;
      recs.push_back(d4recNo(remarks));
    }
    d4tagSelect(remarks, old);
  }
  WriteScope save;
  for (long rec : recs) {
    if (d4go(remarks, rec) != 0 || LockRecord(remarks, 0) != 0) {
      save.Fail();
      break;
    }
    std::memcpy(d4record(remarks) + 1, code.data(), 20);
    d4changed(remarks, 1);
    if (save.Write(remarks, rec) != 0) break;
  }
  if (save.Commit() != 0) return 1;
  WriteActivityLogKey(db, 559, oldCode.c_str(), oldCode.c_str(), code.c_str());
  return 0;
}

const CallbackEntry kStockItemCallbacks[] = {
    {"v_stkcod_dup", NewItemCode},   {"barcod_chkdup", UniqueBarCode}, {"v_stkcods", AlternativeCode},
    {"vST_qucod", SmallUnit},        {"vST_cfactor", BigUnitRatio},    {"STqutabsl", UnitWithRatio},
    {"stlotsl", SelectOpeningLot},   {"f_can", CompanySwitchOn},       {"v_stkcod_x", FreeNewItemCode},
    {"v_acccod", ItemAccountSet},    {"v_mmdd", SeasonDay},            {"stmin_Add", ReorderLineAdd},
    {"vgrid_loccod", GridLocation},  {"v_lotdat", LotDate},            {"vlot_seqnum", LotNumber},
    {nullptr, nullptr},
};
