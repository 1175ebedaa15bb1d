#include "tools/qvdemo/demo.h"
#include "tools/qvdemo/documents.h"
#include "tools/qvdemo/purchases.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <ostream>
#include <tuple>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "engine/date4.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/runno.h"
#include "forms/remarks.h"
#include "ledger/bank.h"
#include "ledger/bkdep.h"
#include "ledger/bkrchq.h"
#include "ledger/budget.h"
#include "ledger/fixedasset.h"
#include "ledger/glentry.h"
#include "ledger/glrepdesign.h"
#include "ledger/journal.h"
#include "ledger/pettycash.h"
#include "ledger/wht.h"
#include "ledger/docappend.h"
#include "data/writescope.h"
#include "qvtable_aprcpcq.h"
#include "qvtable_aptrn.h"
#include "qvtable_isfld.h"
#include "qvtable_istax.h"
#include "qvtable_arbal.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_arrcpcq.h"
#include "qvtable_arrcpit.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bktrn.h"
#include "qvtable_famas.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_glptt.h"
#include "qvtable_glpttit.h"
#include "qvtable_isacc.h"
#include "qvtable_isinfo.h"
#include "qvtable_isrun.h"
#include "qvtable_issn.h"
#include "qvtable_istab.h"
#include "qvtable_isvat.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "qvtable_stpri.h"
#include "qvtable_sttrn.h"
#include "receivables/aramounts.h"
#include "receivables/arbalance.h"
#include "receivables/arbfdoc.h"
#include "receivables/arbill.h"
#include "receivables/arheader.h"
#include "receivables/arlines.h"
#include "receivables/arpickers.h"
#include "receivables/arreceipt.h"
#include "receivables/arsettle.h"
#include "receivables/oecommands.h"
#include "receivables/oedoc.h"
#include "stock/itemfiles.h"
#include "stock/itemsets.h"
#include "stock/stockio.h"

namespace qvdemo {
namespace {

// Boxes the saves show go to the log; each answers its default button, as
// nobody is there to answer.
// A step that needs another button than the default queues it first.
std::deque<int> g_answers;

class LogPresenter : public MessagePresenter {
 public:
  LogPresenter(std::ostream& log, const char* charset) : log_(log), charset_(charset) {}
  int showBox(const MessageBoxRequest& request) override {
    log_ << "message " << request.number << ": "
         << (charset_ != nullptr ? Cp874ToCharset(request.text, charset_) : request.text) << "\n";
    if (!g_answers.empty()) {
      const int answer = g_answers.front();
      g_answers.pop_front();
      return answer;
    }
    if (request.defaultButton >= 0 && request.defaultButton < static_cast<int>(request.buttons.size()))
      return request.buttons[static_cast<size_t>(request.defaultButton)];
    return 0;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}

 private:
  std::ostream& log_;
  const char* charset_;
};

// The writer's stamps: the last day of the month covered, so that every
// run stamps the same.
std::string g_stampDate = "00000000";
void DemoClock(char* date8, char* time4) {
  std::memcpy(date8, g_stampDate.data(), 8);
  std::memcpy(time4, "1700", 4);
}

long Satang(double amount) { return std::lround(amount * 100); }

struct Line {
  const char* account;
  char side;  // '0' debit, '1' credit
  double amount;
  const char* description;
};

// One voucher of a journal book under the book's own running number; a
// voucher whose sides differ is not written.
bool SaveVoucher(DemoContext& c, const char* book, const std::string& date, const std::vector<Line>& lines) {
  long debit = 0, credit = 0;
  std::vector<JournalLine> out;
  for (const Line& l : lines) {
    (l.side == '0' ? debit : credit) += Satang(l.amount);
    out.push_back(MakeJournalLine(static_cast<int>(out.size()) + 1, l.account, "", l.side, l.amount, l.description));
  }
  if (debit != credit || debit == 0) return false;
  if (SeekBookRunningNumber(c.db, "GL", book) != 1) return false;
  char number[13] = {};
  if (NextRunningNumber(c.db, number) != 0) return false;
  const VoucherHeader header = MakeVoucherHeader(book, date.c_str(), number);
  LedgerSave save(c.db);
  if (WriteJournalVoucher(c.db, kJournalAdd, &header, out.data(), static_cast<int>(out.size()), 1) != 1) save.Fail();
  return save.Commit() == 1;
}

// One voucher typed in Journal Entries: its header appended and numbered
// as the form numbers it (under manual numbering the book's next number is
// typed), then its lines written as the form writes them, each line with
// its balance period marked stale.
bool EnterVoucher(DemoContext& c, const char* book, const std::string& date, const std::vector<Line>& lines,
                  std::string* saved = nullptr) {
  long debit = 0, credit = 0;
  for (const Line& l : lines) (l.side == '0' ? debit : credit) += Satang(l.amount);
  if (debit != credit || debit == 0) return false;
  if (SeekBookRunningNumber(c.db, "GL", book) != 1) return false;
  VoucherEdit v;
  ISRUN_FLD* run = GetFldISRUN(*c.db);
  v.book.prefix = std::string(f4ptr(run->prefix), 2);
  v.book.code = book;
  v.book.lineNumbering = f4ptr(run->srv_vattyp)[0] == 'Y';
  v.date = date;
  v.description = lines.front().description;
  const int layout = Company().voucherNumbering;
  if (layout == 0) {
    char number[13] = {};
    if (NextRunningNumber(c.db, number) != 0) return false;
    v.number.assign(number, 12);
  } else {
    v.number = v.book.prefix + kNewVoucherPlaceholder;
  }
  for (const Line& l : lines) {
    VoucherLineSlot slot;
    slot.account = l.account;
    slot.account.resize(15, ' ');
    slot.department = "    ";
    slot.side = l.side;
    slot.amount = l.amount;
    slot.description = l.description;
    slot.description.resize(50, ' ');
    slot.extra = std::string(15, ' ');
    v.lines.push_back(slot);
  }
  if (AppendNewVoucher(c.db, v, layout, 'P') != 1 || SaveVoucherLines(c.db, v) != 1) return false;
  if (saved != nullptr) *saved = v.number;
  return true;
}

// A payee's withholding slip of a voucher, as the clerk types it in the
// slip dialog the journal window opens on the voucher's withholding line.
struct VoucherSlip {
  const char* type;
  const char* prefix;
  const char* name;
  const char* address;
  const char* taxId;
  const char* description;
  double base;
  double rate;
};

bool SaveVoucherSlip(DemoContext& c, const std::string& number, const std::string& date, const VoucherSlip& slip) {
  if (UseISTAX(*c.db) == nullptr || UseISFLD(*c.db) == nullptr) return false;
  StartVoucherWhtSlip(c.db, number.c_str(), date.c_str());
  ISTAX_FLD* t = GetFldISTAX(*c.db);
  SetFieldText(t->prenam, slip.prefix);
  SetFieldText(t->name, slip.name);
  SetFieldText(t->addr, slip.address);
  SetFieldText(t->taxid, slip.taxId);
  SetFieldText(t->taxdes, slip.description);
  SetFieldText(t->taxtyp, PadText(slip.type, 4));
  SetFieldText(t->taxcond, "1");
  f4assignDouble(t->taxrat, slip.rate);
  f4assignDouble(GetFldISFLD(*c.db)->amt1, slip.base);
  const WhtComputation r = ComputeWhtByCondition(PadText(slip.type, 4), '1', slip.base, slip.rate, 0);
  f4assignDouble(t->amount, r.amount);
  f4assignDouble(t->taxamt, r.tax);
  return AppendWhtSlip(c.db) == 1;
}

// One bank transaction typed as the bank-transaction form fills its buffer,
// saved by the form's own save.
struct BankEntry {
  const char* kind;  // BD, BW, BT, BU, BV, QP
  int day;
  const char* bank;
  double amount;
  const char* remark;
  const char* target = "";  // transfer: the account money goes to
  double charge = 0;
};

bool SaveBankTransaction(DemoContext& c, const BankEntry& e) {
  DATA4* d = UseBKTRN(*c.db);
  if (d == nullptr || SeekRunningNumber(c.db, e.kind, nullptr) != 0) return false;
  d4blank(d);
  const std::string date = c.Day(e.day);
  char number[13];
  std::snprintf(number, sizeof number, "%-2.2s%-10.10s", e.kind, kNewDocNumber);
  f4assign(d4field(d, "BKTRNTYP"), e.kind);
  f4assign(d4field(d, "CHQNUM"), number);
  f4assign(d4field(d, "TRNDAT"), date.c_str());
  f4assign(d4field(d, "CHQDAT"), date.c_str());
  f4assign(d4field(d, "BNKACC"), e.bank);
  f4assign(d4field(d, "BNKCOD"), e.target);
  f4assignDouble(d4field(d, "AMOUNT"), e.amount);
  f4assignDouble(d4field(d, "CHARGE"), e.charge);
  f4assign(d4field(d, "REMARK"), e.remark);
  return AddBankTransaction(c.db, false) == 1;
}

// The balances the company starts its year with, typed into Beginning
// Balances (debits positive, credits negative). The cash it holds is paid
// into the banks by the bank step; stock comes with the opening-stock step,
// not here, so that the stock cards and the ledger agree. The receivable
// and the payable are what the customers and suppliers bring forward on
// their invoices of last year (C0002's 12,500.00 and C0005's 700.00 and
// 1,070.00 open; the rice mill's 4,000.00 open). The 70.00 of VAT on
// C0005's December invoice is still owed to the Revenue Department when
// the year opens: it is on the output VAT account, and in December's
// register.
bool OpeningBalances(DemoContext& c) {
  const std::vector<std::pair<const char*, double>> balances = {
      {"1111-00", 450000.00},  {"1121-00", 14270.00},    {"1210-00", 120001.00},  {"1215-00", -36000.00},
      {"1220-00", 850000.00},  {"1225-00", -350000.00},  {"2110-00", -4000.00},   {"2130-00", -70.00},
      {"2210-00", -400000.00}, {"3100-00", -500000.00},  {"3200-00", -144201.00},
  };
  long sum = 0;
  for (const auto& [account, amount] : balances) sum += Satang(amount);
  if (sum != 0) return false;
  LedgerSave save(c.db);
  for (const auto& [account, amount] : balances)
    if (SaveOpeningBalance(c.db, account, "", amount) != 0) save.Fail();
  return save.Commit() == 1;
}

// The stock the company starts its year with, typed as the item file's
// grids fill their buffers and saved by their own saves: the opening
// balances of the average items at both locations, a FIFO item with new
// code and its two opening lots, the service, income and expense items
// with their own account sets, reorder seasons and quantity breaks, sets
// and serial-numbered units. Then the opening voucher of the stock's
// value, so that the ledger's inventory accounts agree with the items.
struct OpeningEntry {
  const char* item;
  double mainQty, shopQty;  // at "01" and "02"
};

struct NewItem {
  const char* code;
  char type;  // '0' stock, '3' service, '4' income, '5' expense
  const char* thai;
  const char* english;
  const char* group;
  const char* set;  // a shared set; blank: an item-owned one is made
  const char* unit;
  double price;
  double cost;
  const char* accounts[4];  // of an item-owned set: ACCNUM01..04
};

bool SeekItem(CQVData* db, const char* code) {
  DATA4* items = db->STMAS_data;
  d4tagSelect(items, d4tag(items, "STMAS1"));
  return d4seek(items, PadText(code, 20).c_str()) == 0;
}

bool SaveItem(DemoContext& c, const NewItem& e) {
  CQVData* db = c.db;
  DATA4* items = db->STMAS_data;
  d4blank(items);
  d4blank(db->ISACC_data);
  f4assign(d4field(items, "STKCOD"), e.code);
  f4assign(d4field(items, "STKTYP"), std::string(1, e.type).c_str());
  f4assign(d4field(items, "STKDES"), e.thai);
  f4assign(d4field(items, "STKDES2"), e.english);
  f4assign(d4field(items, "STKGRP"), e.group);
  f4assign(d4field(items, "ACCCOD"), e.set);
  f4assign(d4field(items, "QUCOD"), e.unit);
  f4assign(d4field(items, "VATCOD"), "1");
  f4assignDouble(d4field(items, "SELLPR1"), e.price);
  f4assignDouble(d4field(items, "STNPR"), e.cost);
  if (e.type == '0') {
    f4assign(d4field(items, "PQUCOD"), e.unit);
    f4assign(d4field(items, "SQUCOD"), e.unit);
    f4assignDouble(d4field(items, "PFACTOR"), 1);
    f4assignDouble(d4field(items, "SFACTOR"), 1);
    return SaveStockItem(db, true, 0, 0) == 0;
  }
  const char* names[] = {"ACCNUM01", "ACCNUM02", "ACCNUM03", "ACCNUM04"};
  for (int i = 0; i < 4; ++i) f4assign(d4field(db->ISACC_data, names[i]), e.accounts[i]);
  return SaveServiceItem(db, true) == 0;
}

// A location's opening balance typed into the item's locations grid.
bool SaveOpening(CQVData* db, const char* item, const char* location, double qty) {
  if (!SeekItem(db, item)) return false;
  const double unitCost = f4double(d4field(db->STMAS_data, "STNPR"));
  DATA4* locs = db->STLOC_data;
  d4tagSelect(locs, d4tag(locs, "STLOC1"));
  const bool adding = d4seek(locs, (PadText(item, 20) + PadText(location, 4)).c_str()) != 0;
  const double oldQty = adding ? 0 : f4double(d4field(locs, "OPNBAL"));
  const double oldValue = adding ? 0 : f4double(d4field(locs, "OPNVAL"));
  if (adding) {
    d4blank(locs);
    f4assign(d4field(locs, "STKCOD"), item);
    f4assign(d4field(locs, "LOCCOD"), location);
    f4assign(d4field(locs, "LOCSTAT"), "A");
  }
  f4assignDouble(d4field(locs, "OPNBAL"), qty);
  f4assignDouble(d4field(locs, "OPNVAL"), std::round(qty * unitCost * 100) / 100);
  return SaveLocationOpening(db, adding, oldQty, oldValue) == 0;
}

// An opening lot typed into the item's lots grid.
bool SaveLot(DemoContext& c, const char* item, const char* number, const char* date, double qty, double value) {
  if (!SeekItem(c.db, item)) return false;
  DATA4* cards = c.db->STCRD_data;
  d4blank(cards);
  f4assign(d4field(cards, "STKCOD"), item);
  f4assign(d4field(cards, "LOCCOD"), "01");
  f4assign(d4field(cards, "DOCNUM"), number);
  f4assign(d4field(cards, "DOCDAT"), date);
  f4assign(d4field(cards, "TQUCOD"), f4str(d4field(c.db->STMAS_data, "QUCOD")));
  f4assignDouble(d4field(cards, "XTRNQTY"), qty);
  f4assignDouble(d4field(cards, "XTRNVAL"), value);
  return AddOpeningLot(c.db) == 0;
}

// A product set typed on the set form: the set saved, then its component
// lines entered.
struct NewSet {
  const char* code;
  char type;  // '1' fixed, '2' chosen on the document
  const char* thai;
  const char* english;
  double price;
  std::vector<std::pair<const char*, double>> components;
};

bool SaveSet(CQVData* db, const NewSet& e) {
  DATA4* items = db->STMAS_data;
  d4blank(items);
  f4assign(d4field(items, "STKCOD"), e.code);
  f4assign(d4field(items, "STKTYP"), std::string(1, e.type).c_str());
  f4assign(d4field(items, "STKLEV"), "02");
  f4assign(d4field(items, "STKDES"), e.thai);
  f4assign(d4field(items, "STKDES2"), e.english);
  f4assign(d4field(items, "ACCCOD"), "ST01");
  f4assign(d4field(items, "QUCOD"), "ST");
  f4assign(d4field(items, "VATCOD"), "1");
  f4assignDouble(d4field(items, "SELLPR1"), e.price);
  if (SaveProductSet(db, true, "") != 0 || !SeekItem(db, e.code)) return false;
  int line = 0;
  for (const auto& [component, qty] : e.components) {
    char seq[8];
    std::snprintf(seq, sizeof seq, "%3d", ++line);
    if (!SeekItem(db, e.code) || AddSetLine(db, seq, component, qty) != 0) return false;
  }
  return true;
}

// A serial-numbered unit typed on the serial-number form.
bool SaveUnit(CQVData* db, const char* number, const char* serial, const char* thai, const char* sold,
              const char* expires) {
  DATA4* units = UseISSN(*db);
  DATA4* customers = UseARMAS(*db);
  if (units == nullptr || customers == nullptr) return false;
  d4tagSelect(customers, d4tag(customers, "ARMAS1"));
  if (d4seek(customers, PadText("C0001", 10).c_str()) != 0) return false;
  d4blank(units);
  f4assign(d4field(units, "SERIAL"), number);
  f4assign(d4field(units, "M_NO"), serial);
  f4assign(d4field(units, "STKGRP"), "DRY");
  f4assign(d4field(units, "DESCRIP"), thai);
  f4assign(d4field(units, "SAL_DATE"), sold);
  f4assign(d4field(units, "EXP_DATE"), expires);
  f4assign(d4field(units, "CUSCOD"), "C0001");
  f4assign(d4field(units, "CUSNAM"), f4str(d4field(customers, "CUSNAM")));
  return SaveSerialUnit(db, true) == 0;
}

// A reorder season typed into the reorder window's grid for an item
// location: the quantities in force from its day of the year on.
struct Season {
  const char* item;
  const char* location;
  const char* day;  // MM/DD
  double minimum, maximum, reorder, safety;
};

bool SaveSeason(CQVData* db, const Season& e) {
  DATA4* locs = db->STLOC_data;
  DATA4* lines = UseSTMIN(*db);
  if (lines == nullptr || !IsValidSeasonDay(e.day)) return false;
  d4tagSelect(locs, d4tag(locs, "STLOC1"));
  if (d4seek(locs, (PadText(e.item, 20) + PadText(e.location, 4)).c_str()) != 0) return false;
  d4blank(lines);
  f4assign(d4field(lines, "BEGDAY"), e.day);
  f4assignDouble(d4field(lines, "MINQTY"), e.minimum);
  f4assignDouble(d4field(lines, "MAXQTY"), e.maximum);
  f4assignDouble(d4field(lines, "REOQTY"), e.reorder);
  f4assignDouble(d4field(lines, "SAFEQTY"), e.safety);
  return AddReorderLine(db) == 0;
}

// A price-list entry typed into the price list's grid: from a minimum
// quantity of a unit on, the item sells at these prices.
struct QuantityBreak {
  const char* item;
  const char* unit;
  double factor, minimum, price1, price2;
  const char* from;  // MMDD of the year
};

bool SaveQuantityBreak(DemoContext& c, const QuantityBreak& e) {
  DATA4* entries = UseSTPRI(*c.db);
  if (entries == nullptr || !SeekItem(c.db, e.item)) return false;
  d4blank(entries);
  f4assign(d4field(entries, "QU"), e.unit);
  f4assignDouble(d4field(entries, "FACTOR"), e.factor);
  f4assignDouble(d4field(entries, "MINQTY"), e.minimum);
  f4assign(d4field(entries, "DISCFLG"), "N");
  f4assignDouble(d4field(entries, "PRICE1"), e.price1);
  f4assignDouble(d4field(entries, "PRICE2"), e.price2);
  f4assign(d4field(entries, "BEGDAT"), (c.monthStart.substr(0, 4) + e.from).c_str());
  return AddPriceEntry(c.db) == 0;
}

}  // namespace

bool OpeningStock(DemoContext& c) {
  CQVData* db = c.db;
  for (DATA4* (*use)(CQVData&) : {&UseISACC, &UseISTAB, &UseSTMAS, &UseSTLOC, &UseSTCRD, &UseARTRNRM})
    if (use(*db) == nullptr) return false;
  OpenStockClones(db);
  const std::vector<NewItem> items = {
      {"COF-0001", '0', QV_CP874("กาแฟคั่วบด ตราดอยทอง 250 กรัม"), "Ground Coffee Doi Thong 250 g", "DRY", "ST03", "PK",
       145.00, 0, {}},
      {"SRV-0001", '3', QV_CP874("ค่าบริการขนส่งสินค้า"), "Delivery Service", "", "", "PC", 300.00, 0,
       {"", "", "4230-00", "4130-00"}},
      {"INC-0001", '4', QV_CP874("รายได้ค่าเช่าพื้นที่วางสินค้า"), "Shelf Space Rental Income", "", "", "PC", 2000.00, 0,
       {"", "", "4230-00", "4130-00"}},
      {"EXP-0001", '5', QV_CP874("ค่าบรรจุภัณฑ์และวัสดุหีบห่อ"), "Packing Materials", "", "", "PC", 0, 0,
       {"5390-00", "", "", ""}},
  };
  for (const NewItem& e : items)
    if (!SaveItem(c, e)) return false;
  // The FIFO item's two lots, bought at two prices before the year began.
  char start[9] = {};
  if (GetPeriodDates(1, start, nullptr) != 0) return false;
  const int year = std::atoi(std::string(start, 4).c_str()) - 1;
  const std::string november = std::to_string(year) + "1115", december = std::to_string(year) + "1220";
  if (!SaveLot(c, "COF-0001", "  1", november.c_str(), 40, 4000.00) ||
      !SaveLot(c, "COF-0001", "  2", december.c_str(), 60, 6600.00) ||
      !SaveOpening(db, "COF-0001", "02", 0))
    return false;
  const std::vector<OpeningEntry> openings = {
      {"RIC-0001", 200, 40}, {"RIC-0002", 300, 50}, {"SAU-0001", 240, 48}, {"SAU-0002", 180, 36},
      {"SAU-0003", 400, 60}, {"OIL-0001", 120, 24}, {"OIL-0002", 96, 24},  {"DRY-0001", 900, 150},
  };
  for (const OpeningEntry& e : openings)
    if (!SaveOpening(db, e.item, "01", e.mainQty) || !SaveOpening(db, e.item, "02", e.shopQty)) return false;

  // Reorder seasons: rice runs high over the new-year and festival months,
  // cooking oil at the shop before the vegetarian festival.
  const std::vector<Season> seasons = {
      {"RIC-0001", "01", "01/01", 60, 300, 150, 30},  {"RIC-0001", "01", "10/01", 120, 450, 250, 60},
      {"RIC-0001", "01", "12/15", 150, 500, 300, 80}, {"RIC-0002", "01", "01/01", 80, 400, 200, 40},
      {"RIC-0002", "01", "04/01", 120, 450, 250, 60}, {"OIL-0001", "02", "01/01", 12, 48, 24, 6},
      {"OIL-0001", "02", "09/15", 24, 96, 48, 12},
  };
  for (const Season& e : seasons)
    if (!SaveSeason(db, e)) return false;
  // Quantity breaks: ten bags of rice or five cartons of fish sauce and more
  // sell below the list price.
  const std::vector<QuantityBreak> breaks = {
      {"RIC-0001", "BG", 1, 10, 205.00, 198.00, "0101"},
      {"RIC-0002", "BG", 1, 10, 138.00, 132.00, "0101"},
      {"SAU-0001", "CT", 12, 5, 360.00, 340.00, "0101"},
  };
  for (const QuantityBreak& e : breaks)
    if (!SaveQuantityBreak(c, e)) return false;

  // A fixed set and a set whose components are chosen on the document.
  OpenStockItemClone(db);
  if (UseSTBOM(*db) == nullptr) return false;
  const std::vector<NewSet> sets = {
      {"SET-0001", '1', QV_CP874("ชุดของขวัญกาแฟและซอส"), "Coffee and sauce gift set", 390.00,
       {{"COF-0001", 2}, {"SAU-0001", 1}}},
      {"SET-0002", '2', QV_CP874("ชุดข้าวสารเลือกได้"), "Rice set of your choice", 520.00,
       {{"RIC-0001", 1}, {"RIC-0002", 1}}},
  };
  for (const NewSet& e : sets)
    if (!SaveSet(db, e)) return false;
  // Two serial-numbered units sold before the year began, under warranty.
  const std::string soldOn = std::to_string(year) + "1201", expiresOn = std::to_string(year + 2) + "1130";
  if (!SaveUnit(db, "SN-0001", "GR-2301-0001", QV_CP874("เครื่องบดกาแฟไฟฟ้า"), soldOn.c_str(), expiresOn.c_str()) ||
      !SaveUnit(db, "SN-0002", "GR-2301-0002", QV_CP874("เครื่องบดกาแฟไฟฟ้า"), soldOn.c_str(), expiresOn.c_str()))
    return false;

  // The voucher of the stock's opening value by inventory account.
  std::map<std::string, double> byAccount;
  DATA4* stock = db->STMAS_data;
  for (int rc = d4top(stock); rc == 0 && !d4eof(stock); rc = d4skip(stock, 1)) {
    if (d4deleted(stock) || f4str(d4field(stock, "STKTYP"))[0] != '0') continue;
    const std::string set = f4str(d4field(stock, "ACCCOD"));
    d4tagSelect(db->ISACC_data, d4tag(db->ISACC_data, "ISACC1"));
    if (d4seek(db->ISACC_data, ("S" + PadText(set, 4)).c_str()) != 0) return false;
    std::string account = f4str(d4field(db->ISACC_data, "ACCNUM01"));
    while (!account.empty() && account.back() == ' ') account.pop_back();
    byAccount[account] += f4double(d4field(stock, "OPNVAL"));
  }
  std::vector<Line> lines;
  double total = 0;
  for (const auto& [account, value] : byAccount) {
    if (Satang(value) == 0) continue;
    lines.push_back({nullptr, '0', value, QV_CP874("ยอดยกมา สินค้าคงเหลือ")});
    total += value;
  }
  std::vector<std::string> accounts;
  for (const auto& [account, value] : byAccount)
    if (Satang(value) != 0) accounts.push_back(account);
  for (size_t i = 0; i < lines.size(); ++i) lines[i].account = accounts[i].c_str();
  lines.push_back({"3200-00", '1', total, QV_CP874("ยอดยกมา กำไรสะสม (สินค้าคงเหลือ)")});
  return SaveVoucher(c, "00", c.monthStart, lines);
}

namespace {

// One fixed asset typed as the asset form fills its buffer, saved by the
// form's own save: its period amounts computed and merged into the period
// depreciation vouchers.
struct AssetEntry {
  const char* code;
  const char* thai;
  const char* english;
  const char* group;
  const char* bought;  // CCYYMMDD, also the start of depreciation
  double cost;
  double salvage;
  char method;  // '1' straight line, '2' declining balance
  int life;
  const char* accountSet;
  double broughtForward;  // depreciated before the company's first year
};

bool SaveAsset(DemoContext& c, const AssetEntry& e) {
  DATA4* d = UseFAMAS(*c.db);
  if (d == nullptr) return false;
  d4blank(d);
  char number[32];
  f4assign(d4field(d, "FASCOD"), e.code);
  f4assign(d4field(d, "FASDES"), e.thai);
  f4assign(d4field(d, "FASDES2"), e.english);
  f4assign(d4field(d, "FASGRP"), e.group);
  f4assign(d4field(d, "FASTYP"), "Y");
  f4assign(d4field(d, "PURDAT"), e.bought);
  f4assign(d4field(d, "STRDAT"), e.bought);
  f4assignDouble(d4field(d, "COSVAL"), e.cost);
  f4assignDouble(d4field(d, "SALVAG"), e.salvage);
  f4assign(d4field(d, "METHOD"), std::string(1, e.method).c_str());
  std::snprintf(number, sizeof number, "%d", e.life);
  f4assign(d4field(d, "LIFE"), number);
  f4assignDouble(d4field(d, "RATE"), AssetRateFromLife(e.method, e.life, e.cost, e.salvage));
  f4assign(d4field(d, "ENDDAT"), GetAssetLifeEnd(e.bought, e.life).c_str());
  f4assign(d4field(d, "ACCCOD"), e.accountSet);
  f4assign(d4field(d, "DPRMONLY"), "Y");
  f4assignDouble(d4field(d, "ACCMBF"), e.broughtForward);
  return AddAsset(c.db, true) == 0;
}

// The company's fixed assets of both methods: two held when the year
// begins (their cost and the depreciation brought forward are in the
// opening balances) and two bought during the year.
bool FixedAssets(DemoContext& c) {
  const std::vector<AssetEntry> assets = {
      {"FA-0001", QV_CP874("ชุดโต๊ะประชุมและตู้เอกสาร"), "Meeting table and filing cabinets", "01", "20240701",
       120001.00, 1.00, '1', 5, "FA01", 36000.00},
      {"FA-0002", QV_CP874("เครื่องคอมพิวเตอร์สำนักงาน"), "Office computers", "01", "20260315", 45001.00, 1.00, '1', 3,
       "FA01", 0.00},
      {"FA-0003", QV_CP874("รถกระบะส่งสินค้า"), "Delivery pickup truck", "02", "20250110", 850000.00, 50000.00, '2', 5,
       "FA02", 350000.00},
      {"FA-0004", QV_CP874("รถจักรยานยนต์"), "Motorcycle", "02", "20260601", 60000.00, 1.00, '2', 5, "FA02", 0.00},
  };
  for (const AssetEntry& e : assets)
    if (!SaveAsset(c, e)) return false;
  return true;
}

// A month of the two bank accounts: the cash paid in, a transfer to the
// savings account with its fee, a withdrawal by cheque and one in cash,
// the month's charges and interest.
bool BankMonth(DemoContext& c) {
  const std::vector<BankEntry> entries = {
      {"BD", 5, "01", 250000.00, QV_CP874("นำเงินสดฝากเข้าบัญชีกระแสรายวัน")},
      {"BD", 5, "02", 50000.00, QV_CP874("นำเงินสดฝากเข้าบัญชีออมทรัพย์")},
      {"BT", 10, "01", 30000.00, QV_CP874("โอนเงินเข้าบัญชีออมทรัพย์"), "02", 25.00},
      {"QP", 15, "01", 12500.00, QV_CP874("เบิกเงินสดด้วยเช็คเพื่อใช้จ่ายในกิจการ")},
      {"BW", 20, "01", 20000.00, QV_CP874("ถอนเงินสดเพื่อจ่ายเงินเดือน")},
      {"BV", 31, "01", 150.00, QV_CP874("ค่าธรรมเนียมบัญชีกระแสรายวัน")},
      {"BU", 31, "02", 41.10, QV_CP874("ดอกเบี้ยเงินฝากออมทรัพย์")},
  };
  for (const BankEntry& e : entries)
    if (!SaveBankTransaction(c, e)) return false;
  return true;
}

// A cheque typed in its register as the register's form fills its buffer,
// saved by the register's own save; its record.
struct ChequeEntry {
  const char* number;  // the cheque's own number, after the kind
  int day;
  const char* party;
  const char* name;
  double amount;
};

long SaveCheque(DemoContext& c, bool paid, const ChequeEntry& e) {
  DATA4* d = UseBKTRN(*c.db);
  if (d == nullptr) return 0;
  d4blank(d);
  const std::string date = c.Day(e.day);
  const std::string number = std::string(paid ? "QP" : "QR") + e.number;
  f4assign(d4field(d, "BKTRNTYP"), paid ? "QP" : "QR");
  f4assign(d4field(d, "CHQNUM"), number.c_str());
  f4assign(d4field(d, "CHQDAT"), date.c_str());
  f4assign(d4field(d, "GETDAT"), date.c_str());
  f4assign(d4field(d, "CUSCOD"), e.party);
  f4assign(d4field(d, "NAME"), e.name);
  if (paid) f4assign(d4field(d, "BNKACC"), "01");
  f4assignDouble(d4field(d, "AMOUNT"), e.amount);
  const int rc = paid ? AddPaidCheque(c.db, false) : AddReceivedCheque(c.db, false);
  return rc == 1 ? d4recNo(d) : 0;
}

// The cheque registers in each state: received cheques paid in on a slip
// with its fee and cleared, one returned by the bank, one still in hand;
// paid cheques issued and one of them voided.
bool ChequeRegisters(DemoContext& c) {
  const ChequeEntry received[] = {
      {"1000101", 8, "C0001", QV_CP874("บริษัท สยามพาณิชย์ จำกัด"), 18000.00},
      {"2000202", 9, "C0002", QV_CP874("หจก. รุ่งเรืองการค้า"), 6500.00},
      {"3000303", 12, "C0003", QV_CP874("ร้าน ทองดีพานิช"), 4200.00},
      {"4000404", 27, "C0001", QV_CP874("บริษัท สยามพาณิชย์ จำกัด"), 9800.00},
  };
  std::vector<long> cheques;
  for (const ChequeEntry& e : received) {
    const long rec = SaveCheque(c, false, e);
    if (rec == 0) return false;
    cheques.push_back(rec);
  }
  // The slip of the first three, typed as the slip's form fills it.
  DATA4* d = UseBKTRN(*c.db);
  if (SeekRunningNumber(c.db, "BQ", "BQ") != 0) return false;
  d4blank(d);
  const std::string payIn = c.Day(13);
  char number[13];
  std::snprintf(number, sizeof number, "%-2.2s%-10.10s", "BQ", kNewDocNumber);
  f4assign(d4field(d, "BKTRNTYP"), "BQ");
  f4assign(d4field(d, "CHQNUM"), number);
  f4assign(d4field(d, "CHQDAT"), payIn.c_str());
  f4assign(d4field(d, "TRNDAT"), payIn.c_str());
  f4assign(d4field(d, "BNKACC"), "01");
  f4assign(d4field(d, "INOUT"), "0");
  f4assign(d4field(d, "CMPLAPP"), "Y");
  f4assign(d4field(d, "CHQSTAT"), "01");
  f4assignDouble(d4field(d, "CHARGE"), 20.00);
  f4assign(d4field(d, "REMARK"), QV_CP874("นำฝากเช็คเข้าบัญชีกระแสรายวัน"));
  if (AddDepositSlip(c.db) != 1) return false;
  const long slip = d4recNo(d);
  if (PickChequesOntoSlip(c.db, slip, {cheques[0], cheques[1], cheques[2]}) != 3) return false;
  if (ClearDepositSlip(c.db, slip, c.Day(15).c_str()) != 1) return false;
  // The bank sends the third cheque back: it is returned and kept in hand.
  if (d4go(d, cheques[2]) != 0 || CancelChequeClearing(c.db) != 1) return false;
  if (d4go(d, cheques[2]) != 0 ||
      RecordChequeReturned(c.db, c.Day(20), QV_CP874("เงินในบัญชีไม่พอจ่าย"), "01", "") != 1)
    return false;

  const ChequeEntry paid[] = {
      {"5500101", 18, "V0001", QV_CP874("บริษัท ไทยซัพพลาย จำกัด"), 15400.00},
      {"5500102", 22, "V0002", QV_CP874("บริษัท เอเชียเทรดดิ้ง จำกัด"), 7250.00},
  };
  std::vector<long> issued;
  for (const ChequeEntry& e : paid) {
    const long rec = SaveCheque(c, true, e);
    if (rec == 0) return false;
    issued.push_back(rec);
  }
  return d4go(d, issued[1]) == 0 &&
         RecordPaidChequeVoid(c.db, true, c.Day(23), QV_CP874("เขียนจำนวนเงินผิด")) == 1;
}

// One petty cash document typed as its form fills it, its lines written as
// the lines grid writes them and its totals made by the grid's end.
bool SavePettyCash(DemoContext& c, char kind, int day, const char* remark,
                   const std::vector<std::tuple<const char*, const char*, double>>& lines, std::string* number) {
  DATA4* doc = UseGLPTT(*c.db);
  DATA4* items = UseGLPTTIT(*c.db);
  if (doc == nullptr || items == nullptr) return false;
  const char* type = kind == '1' ? "DP" : "VR";
  d4blank(doc);
  char typed[13];
  std::snprintf(typed, sizeof typed, "%-2.2s%-10.10s", type, kNewDocNumber);
  f4assign(d4field(doc, "RECTYP"), kind == '1' ? "1" : "0");
  f4assign(d4field(doc, "DOCNUM"), typed);
  f4assign(d4field(doc, "DOCSTAT"), kind == '1' ? "N" : "R");
  f4assign(d4field(doc, "DOCDAT"), c.Day(day).c_str());
  f4assign(d4field(doc, "REMARK"), remark);
  if (AddPettyCashDocument(c.db) != 1) return false;
  *number = std::string(f4ptr(d4field(doc, "DOCNUM")), 12);
  if (!lines.empty()) {
    WriteScope save;
    for (const auto& [account, text, amount] : lines) {
      d4blank(items);
      f4assign(d4field(items, "DOCNUM"), number->c_str());
      f4assign(d4field(items, "ACCNUM"), account);
      f4assign(d4field(items, "DESCRP"), text);
      f4assignDouble(d4field(items, "AMOUNT"), amount);
      save.Append(items);
    }
    if (save.Commit() != 0) return false;
    return RecalculatePettyCashDocument(c.db) == 1;
  }
  return true;
}

// A month of petty cash: three disbursements, gathered by the month's
// reimbursement, which is paid in cash from the company's cash on hand.
bool PettyCashMonth(DemoContext& c) {
  std::string number;
  if (!SavePettyCash(c, '1', 6, QV_CP874("ค่าใช้จ่ายเบ็ดเตล็ด"),
                     {{"5345-00", QV_CP874("ค่าน้ำมันรถส่งของ"), 850.00}, {"5340-00", QV_CP874("ค่าไปรษณีย์"), 120.00}},
                     &number) ||
      !SavePettyCash(c, '1', 14, QV_CP874("ค่าใช้จ่ายสำนักงาน"),
                     {{"5350-00", QV_CP874("ค่าเครื่องเขียน"), 365.00}}, &number) ||
      !SavePettyCash(c, '1', 21, QV_CP874("ค่าใช้จ่ายเบ็ดเตล็ด"),
                     {{"5345-00", QV_CP874("ค่าทางด่วน"), 160.00}}, &number))
    return false;
  if (!SavePettyCash(c, '0', 28, QV_CP874("เบิกชดเชยเงินสดย่อยประจำเดือน"), {}, &number)) return false;
  const PettyCashRange month{"", std::string(12, 'z'), c.monthStart, c.monthEnd};
  if (CreateReimbursementLines(c.db, month) != 3) return false;
  // Paid in cash: a payment line of the cash method.
  DATA4* pay = UseAPRCPCQ(*c.db);
  DATA4* doc = UseGLPTT(*c.db);
  if (pay == nullptr) return false;
  d4blank(pay);
  f4assign(d4field(pay, "CHQNUM"), ("PC" + number.substr(0, 10)).c_str());
  f4assignDouble(d4field(pay, "PAYAMT"), f4double(d4field(doc, "AMOUNT")));
  return AddPettyCashPaymentLine(c.db, false) == 1;
}

// The month's expenses paid in cash, with the tax withheld (the month's
// depreciation is the fixed assets' own voucher), typed in Journal Entries.
// The vouchers that withhold tax carry the payees' slips: the salaries on
// the employees' PND 1, the rent on the landlord's PND 3.
bool MonthJournal(DemoContext& c) {
  std::string salaries, rent;
  return EnterVoucher(c, "01", c.Day(25),
                      {{"5310-00", '0', 45000.00, QV_CP874("เงินเดือนพนักงานสำนักงาน")},
                       {"5210-00", '0', 18000.00, QV_CP874("เงินเดือนพนักงานขาย")},
                       {"2140-00", '1', 1890.00, QV_CP874("ภาษีเงินได้หัก ณ ที่จ่าย เงินเดือน")},
                       {"1111-00", '1', 61110.00, QV_CP874("จ่ายเงินเดือน")}},
                      &salaries) &&
         SaveVoucherSlip(c, salaries, c.Day(25),
                         {"S01", QV_CP874("นางสาว"), QV_CP874("วรรณา ศรีสุข"),
                          QV_CP874("88 ซอยอารีย์ ถนนพหลโยธิน แขวงพญาไท เขตพญาไท กรุงเทพมหานคร 10400"),
                          "3101900456781", QV_CP874("เงินเดือน"), 45000.00, 3}) &&
         SaveVoucherSlip(c, salaries, c.Day(25),
                         {"S01", QV_CP874("นาย"), QV_CP874("ประเสริฐ ทองดี"),
                          QV_CP874("15 หมู่ 4 ตำบลบางเมือง อำเภอเมืองสมุทรปราการ จังหวัดสมุทรปราการ 10270"),
                          "3100500778896", QV_CP874("เงินเดือน ค่าคอมมิชชั่น"), 18000.00, 3}) &&
         EnterVoucher(c, "01", c.Day(28),
                      {{"5320-00", '0', 25000.00, QV_CP874("ค่าเช่าสำนักงานและโกดัง")},
                       {"2140-00", '1', 1250.00, QV_CP874("ภาษีเงินได้หัก ณ ที่จ่าย ค่าเช่า 5%")},
                       {"1111-00", '1', 23750.00, QV_CP874("จ่ายค่าเช่า")}},
                      &rent) &&
         SaveVoucherSlip(c, rent, c.Day(28),
                         {"S03", QV_CP874("นาย"), QV_CP874("สมชาย ใจดี"),
                          QV_CP874("120 ถนนสาทรใต้ แขวงยานนาวา เขตสาทร กรุงเทพมหานคร 10120"), "3101900123456",
                          QV_CP874("ค่าเช่าอาคาร"), 25000.00, 5}) &&
         EnterVoucher(c, "01", c.Day(28),
                     {{"5330-00", '0', 4812.65, QV_CP874("ค่าไฟฟ้าและค่าน้ำประปา")},
                      {"1111-00", '1', 4812.65, QV_CP874("จ่ายค่าไฟฟ้าและค่าน้ำประปา")}});
}

// The demonstration statements: a balance sheet, a profit and loss
// statement for the period and the year to date with the share of revenue,
// and a trial balance of every posting account.
using Fields = std::vector<std::pair<std::string, std::string>>;

StatementFields::Line StatementLine(int number, const char* type, const char* spec, const char* thai,
                                    const char* english, Fields more = {}) {
  Fields f = {{"LINTYP", type}, {"SRCDAT", spec}, {"DESCRP", thai}, {"DESCRP2", english}};
  f.insert(f.end(), more.begin(), more.end());
  return {number, f};
}


bool Statements(DemoContext& c) {
  using L = StatementFields::Line;
  StatementFields bs;
  bs.header = {{"REPCOD", "BS"},
               {"REPNAM", QV_CP874("งบแสดงฐานะการเงิน")},
               {"TITLE1", "\\NAME"},
               {"TITLE2", QV_CP874("งบแสดงฐานะการเงิน  Balance Sheet")},
               {"TITLE3", "\\END_PRD"},
               {"C1_FLD", "BAL"},
               {"C1_HD1", QV_CP874("ยอดคงเหลือ")},
               {"C1_HD2", "Balance"}};
  bs.lines = {
      StatementLine(10, "T", "", QV_CP874("สินทรัพย์"), "ASSETS"),
      StatementLine(20, "A", "1100-00", QV_CP874("สินทรัพย์หมุนเวียน"), "Current assets", {{"ACTVARA", "+"}}),
      StatementLine(30, "A", "1200-00", QV_CP874("ที่ดิน อาคารและอุปกรณ์"), "Property, plant and equipment",
                    {{"ACTVARA", "+"}}),
      StatementLine(40, "-", "", "", ""),
      StatementLine(50, "V", "A", QV_CP874("รวมสินทรัพย์"), "Total assets"),
      StatementLine(60, "=", "", "", ""),
      StatementLine(70, "T", "", QV_CP874("หนี้สินและส่วนของผู้ถือหุ้น"), "LIABILITIES AND EQUITY"),
      StatementLine(80, "A", "2100-00", QV_CP874("หนี้สินหมุนเวียน"), "Current liabilities", {{"ACTVARB", "+"}}),
      StatementLine(90, "A", "2200-00", QV_CP874("หนี้สินไม่หมุนเวียน"), "Non-current liabilities", {{"ACTVARB", "+"}}),
      StatementLine(100, "A", "3000-00", QV_CP874("ส่วนของผู้ถือหุ้น"), "Shareholders' equity", {{"ACTVARB", "+"}}),
      StatementLine(110, "A", "4000-00", QV_CP874("รายได้"), "Revenue",
                    {{"PRNOPT", "N"}, {"ACTVARB", "+"}, {"ACTVARC", "+"}}),
      StatementLine(120, "A", "5000-00", QV_CP874("ค่าใช้จ่าย"), "Expenses",
                    {{"PRNOPT", "N"}, {"ACTVARB", "-"}, {"ACTVARC", "-"}}),
      StatementLine(130, "V", "C", QV_CP874("กำไร (ขาดทุน) สุทธิงวดนี้"), "Profit (loss) for the year"),
      StatementLine(140, "-", "", "", ""),
      StatementLine(150, "V", "B", QV_CP874("รวมหนี้สินและส่วนของผู้ถือหุ้น"), "Total liabilities and equity"),
      StatementLine(160, "=", "", "", ""),
  };
  StatementFields pl;
  pl.header = {{"REPCOD", "PL"},
               {"REPNAM", QV_CP874("งบกำไรขาดทุน")},
               {"TITLE1", "\\NAME"},
               {"TITLE2", QV_CP874("งบกำไรขาดทุน  Profit and Loss Statement")},
               {"TITLE3", "\\END_PRD"},
               {"C1_FLD", "PTD"},
               {"C1_HD1", QV_CP874("งวดนี้")},
               {"C1_HD2", "This period"},
               {"C1_PCT", "Y"},
               {"C2_FLD", "YTD"},
               {"C2_HD1", QV_CP874("สะสมต้นปี")},
               {"C2_HD2", "Year to date"},
               {"C2_PCT", "Y"}};
  pl.lines = {
      StatementLine(10, "T", "", QV_CP874("รายได้"), "REVENUE"),
      StatementLine(20, "A", "4100-00", QV_CP874("รายได้จากการขาย"), "Sales revenue", {{"ACTVARA", "+"}}),
      StatementLine(30, "A", "4200-00", QV_CP874("รายได้อื่น"), "Other revenue", {{"ACTVARA", "+"}}),
      StatementLine(40, "-", "", "", ""),
      StatementLine(50, "V", "A", QV_CP874("รวมรายได้"), "Total revenue", {{"ACTVARC", "+"}, {"ACTVARP", "+"}}),
      StatementLine(60, "T", "", QV_CP874("ค่าใช้จ่าย"), "EXPENSES"),
      StatementLine(70, "A", "5100-00", QV_CP874("ต้นทุนขาย"), "Cost of sales", {{"ACTVARB", "+"}}),
      StatementLine(80, "A", "5200-00", QV_CP874("ค่าใช้จ่ายในการขาย"), "Selling expenses", {{"ACTVARB", "+"}}),
      StatementLine(90, "A", "5300-00", QV_CP874("ค่าใช้จ่ายในการบริหาร"), "Administrative expenses",
                    {{"ACTVARB", "+"}}),
      StatementLine(100, "A", "5400-00", QV_CP874("ต้นทุนทางการเงิน"), "Finance costs", {{"ACTVARB", "+"}}),
      StatementLine(110, "-", "", "", ""),
      StatementLine(120, "V", "B", QV_CP874("รวมค่าใช้จ่าย"), "Total expenses", {{"ACTVARC", "-"}}),
      StatementLine(130, "-", "", "", ""),
      StatementLine(140, "V", "C", QV_CP874("กำไร (ขาดทุน) สุทธิ"), "Net profit (loss)"),
      StatementLine(150, "=", "", "", ""),
  };
  // The trial balance names every posting account with its names, as the
  // designer fills them from the chart; debits positive throughout.
  StatementFields tb;
  tb.header = {{"REPCOD", "TB"},
               {"REPNAM", QV_CP874("งบทดลอง")},
               {"TITLE1", "\\NAME"},
               {"TITLE2", QV_CP874("งบทดลอง  Trial Balance")},
               {"TITLE3", "\\END_PRD"},
               {"C1_FLD", "BEG.BAL"},
               {"C1_HD1", QV_CP874("ยอดยกมา")},
               {"C1_HD2", "Opening"},
               {"C2_FLD", "PTD"},
               {"C2_HD1", QV_CP874("เคลื่อนไหว")},
               {"C2_HD2", "Movement"},
               {"C3_FLD", "BAL"},
               {"C3_HD1", QV_CP874("ยอดคงเหลือ")},
               {"C3_HD2", "Balance"}};
  DATA4* acc = SelectGLACC1(*c.db);
  if (acc == nullptr) return false;
  GLACC_FLD* a = GetFldGLACC(*c.db);
  int number = 0;
  for (int rc = d4top(acc); rc == 0 && !d4eof(acc); rc = d4skip(acc, 1)) {
    if (f4ptr(a->acctyp)[0] != '0') continue;
    const char group = f4ptr(a->group)[0];
    Fields more = {{"ACTVARA", "+"}, {"PRNOPT", "Z"}};
    if (group == '2' || group == '3' || group == '4') more.push_back({"REVSIGN", "~"});
    number += 10;
    tb.lines.push_back(L{number,
                         {{"LINTYP", "A"},
                          {"SRCDAT", TrimmedRight(FieldBytes(a->accnum))},
                          {"DESCRP", TrimmedRight(FieldBytes(a->accnam))},
                          {"DESCRP2", TrimmedRight(FieldBytes(a->accnam2))}}});
    auto& fields = tb.lines.back().fields;
    fields.insert(fields.end(), more.begin(), more.end());
  }
  tb.lines.push_back(StatementLine(number + 10, "-", "", "", ""));
  tb.lines.push_back(StatementLine(number + 20, "V", "A", QV_CP874("รวม"), "Total"));
  tb.lines.push_back(StatementLine(number + 30, "=", "", "", ""));
  for (const StatementFields* s : {&bs, &pl, &tb})
    if (AddGlStatement(c.db, *s) != 0) return false;
  return true;
}

// --- Sales documents and receipts ------------------------------------------

bool NewArDocument(DemoContext& c, const ArHeader& h, ArPosting& p, ArDocSnapshot& image) {
  CQVData* db = c.db;
  const ArDocKindInfo& info = ArDocKindInfoOf(h.kind);
  DATA4* customers = db->ARMAS_data;
  d4tagSelect(customers, d4tag(customers, "ARMAS1"));
  if (d4seek(customers, PadText(h.customer, 10).c_str()) != 0) return false;
  const bool cash = h.kind == kArCashSale || h.kind == kArOtherIncome;
  const long days = cash ? 0 : std::atol(FieldBytes(GetFldARMAS(*db)->paytrm).c_str());
  DATA4* docs = db->ARTRN_data;
  // A note takes the value of the tax invoice it amends, as its invoice
  // field takes it in the window.
  const bool note = h.kind == kArDebitNote || h.kind == kArCreditNote;
  ArDocumentFound invoice;
  const bool amends = note && !h.reference.empty() && FindArDocument(db, PadText(h.reference, 12).c_str(), &invoice) &&
                      PadText(invoice.customer, 10) == PadText(h.customer, 10);
  d4blank(docs);
  ARTRN_FLD* f = GetFldARTRN(*db);
  const std::string date = h.nextMonth ? c.NextDay(h.day) : c.Day(h.day);
  // The customer as the window's customer field takes it.
  if (CheckDocumentCustomerTaxId(h.customer, FieldBytes(GetFldARMAS(*db)->taxid).c_str(), h.vat, date.c_str()) != 1)
    return false;
  f4assignN(f->rectyp, &info.type, 1);
  f4assign(f->docnum, (std::string(info.docType) + kNewDocNumber).c_str());
  f4assign(f->bilref, "~");
  f4assign(f->docdat, date.c_str());
  f4assignN(f->flgvat, &h.vat, 1);
  f4assignDouble(f->vatrat, 7);
  f4assign(f->docstat, "N");
  f4assign(f->srv_vattyp, "-");
  f4assign(f->cmplapp, "N");
  f4assign(f->cuscod, h.customer);
  f4assign(f->slmcod, FieldBytes(GetFldARMAS(*db)->slmcod).c_str());
  f4assign(f->areacod, FieldBytes(GetFldARMAS(*db)->areacod).c_str());
  f4assign(f->dlvby, FieldBytes(GetFldARMAS(*db)->dlvby).c_str());
  f4assignLong(f->paytrm, days);
  char due[9] = {};
  date4assign(due, date4long(date.c_str()) + days);
  f4assignN(f->duedat, due, 8);
  f4assign(f->sonum, h.reference.c_str());
  if (amends) f4assignDouble(f->ivcamt, invoice.total);
  if (h.kind == kArDebitNote) f4assign(f->dntyp, "2");
  if (h.noteCode != ' ') f4assignN(f->dntyp, &h.noteCode, 1);
  // The deposit as its field leaves it: the number and what it still holds.
  if (!h.deposit.empty()) {
    f4assign(f->advnum, h.deposit.c_str());
    f4assignDouble(f->advamt, h.depositAmount);
  }
  StampArtrnUser(db);
  if (AppendArDocumentHeader(db, info.docType) != 1) return false;
  image = ArDocSnapshot{};
  p = ArPosting{};
  p.db = db;
  p.kind = h.kind;
  p.image = &image;
  p.vatRate = 7;
  return true;
}

// The saved note's reason, the first line of its remarks, stored as the
// remark window stores it.
bool WriteNoteReason(CQVData* db, const char* reason) {
  if (reason == nullptr) return true;
  if (UseISFLD(*db) == nullptr || UseARTRNRM(*db) == nullptr) return false;
  RemarkBuffer remarks;
  remarks.key = FieldBytes(GetFldARTRN(*db)->docnum) + "@96";
  LoadRemarkLines(db, &remarks);
  SetFieldText(d4fieldJ(db->ISFLD_data, kRemarkFirstIsfldField + 1), PadText(reason, kRemarkWidth));
  return StoreRemarkLines(db, &remarks) >= 1;
}

bool AddArLine(ArPosting& p, const ArLine& l) {
  CQVData* db = p.db;
  STCRD_FLD* s = GetFldSTCRD(*db);
  // A deposit's line names no item: only its amount.
  if (p.kind == kArDeposit && l.item[0] == '\0') {
    StartArLine(p, l.location);
    f4assignDouble(s->trnqty, l.qty);
    f4assignDouble(s->unitpr, l.price);
    f4assignDouble(s->trnval, std::round(l.qty * l.price * 100) / 100);
    if (AddArSalesLine(p) != 0) return false;
    LedgerSave save(db);
    if (save.scope().Append(db->STCRD_data) != 0) save.Fail();
    return save.Commit() == 1;
  }
  if (!SeekItem(db, l.item)) return false;
  DATA4* items = db->STMAS_data;
  StartArLine(p, l.location);
  f4assign(s->stkcod, l.item);
  f4assign(s->stkdes, FieldBytes(GetFldSTMAS(*db)->stkdes).c_str());
  const std::string unit = FieldBytes(GetFldSTMAS(*db)->squcod);
  const bool noUnit = IsBlank(unit);
  f4assign(s->tqucod, noUnit ? FieldBytes(GetFldSTMAS(*db)->qucod).c_str() : unit.c_str());
  const double factor = f4double(d4field(items, "SFACTOR"));
  f4assignDouble(s->tfactor, factor > 0 ? factor : 1);
  f4assignDouble(s->trnqty, l.qty);
  f4assignDouble(s->unitpr, l.price);
  f4assignDouble(s->trnval, std::round(l.qty * l.price * 100) / 100);
  if (p.kind == kArDebitNote) return AddArReturnLine(p) == 1;
  const int rc = AddArSalesLine(p);
  if (rc != 0) return rc == 1;
  // Other income: the grid appends the line itself.
  LedgerSave save(db);
  if (save.scope().Append(db->STCRD_data) != 0) save.Fail();
  return save.Commit() == 1;
}

}  // namespace

bool SaveArDocument(DemoContext& c, const ArHeader& h, const std::vector<ArLine>& lines, std::string* number) {
  ArPosting p;
  ArDocSnapshot image;
  if (!NewArDocument(c, h, p, image)) return false;
  for (const ArLine& l : lines)
    if (!AddArLine(p, l)) return false;
  if (EndArLines(p) != 1 || !WriteNoteReason(c.db, h.reason)) return false;
  *number = f4str(GetFldARTRN(*c.db)->docnum);
  return true;
}

namespace {

// The card lines of a document by item.
std::map<std::string, long> DocumentLines(CQVData* db, const std::string& number) {
  std::map<std::string, long> out;
  DATA4* cards = db->STCRD_data;
  d4tagSelect(cards, d4tag(cards, "STCRD3"));
  for (int rc = d4seek(cards, number.c_str()); rc == 0 && !d4eof(cards); rc = d4skip(cards, 1)) {
    if (FieldBytes(GetFldSTCRD(*db)->docnum) != number) break;
    std::string item = FieldBytes(GetFldSTCRD(*db)->stkcod);
    item.erase(item.find_last_not_of(' ') + 1);
    out[item] = d4recNo(cards);
  }
  return out;
}

}  // namespace

bool SaveCreditNote(DemoContext& c, const char* customer, int day, const std::string& invoice, char code,
                    const std::vector<std::pair<const char*, double>>& returned, std::string* number,
                    const char* reason) {
  CQVData* db = c.db;
  ArPosting p;
  ArDocSnapshot image;
  if (!NewArDocument(c, {kArCreditNote, customer, day, '2', invoice, code}, p, image)) return false;
  const long note = d4recNo(db->ARTRN_data);
  const std::map<std::string, long> lines = DocumentLines(db, invoice);
  std::vector<ReturnLinePick> picks;
  for (const auto& [item, qty] : returned) {
    if (!lines.count(item) || d4go(db->STCRD_data, lines.at(item)) != 0) return false;
    STCRD_FLD* s = GetFldSTCRD(*db);
    ReturnLinePick pick;
    pick.lineRec = lines.at(item);
    pick.qty = qty;
    pick.price = f4double(s->unitpr);
    pick.factor = f4double(s->tfactor);
    pick.amount = std::round(qty * pick.price * 100) / 100;
    pick.location = FieldBytes(GetFldSTCRD(*db)->loccod);
    pick.unit = FieldBytes(GetFldSTCRD(*db)->tqucod);
    pick.vatFlag = FieldBytes(GetFldSTCRD(*db)->vatcod)[0];
    pick.description = FieldBytes(s->stkdes);
    picks.push_back(pick);
  }
  if (d4go(db->ARTRN_data, note) != 0) return false;
  if (WritePickedReturnLines(p, picks) != 1) return false;
  // A new note that is not set off asks how it is settled.
  if (code == '2') g_answers.push_back(28438);
  const bool posted = EndArLines(p) == 1;
  g_answers.clear();
  *number = f4str(GetFldARTRN(*db)->docnum);
  return posted && WriteNoteReason(db, reason);
}

long SaveReceipt(DemoContext& c, const char* customer, int day,
                 const std::vector<std::pair<std::string, double>>& settled, const std::vector<Payment>& payments) {
  CQVData* db = c.db;
  DATA4* docs = db->ARTRN_data;
  std::vector<PickedDocument> picks;
  double total = 0;
  for (const auto& [number, amount] : settled) {
    d4tagSelect(docs, d4tag(docs, "ARTRN1"));
    if (d4seek(docs, PadText(number, 12).c_str()) != 0) return 0;
    picks.push_back({d4recNo(docs), amount, ArPickedVatPart(db, amount)});
    total += f4str(d4field(docs, "RECTYP"))[0] == '5' ? -amount : amount;
  }
  ArPosting p;
  ArDocSnapshot image;
  if (!NewArDocument(c, {kArReceipt, customer, day, '0', ""}, p, image)) return 0;
  // The form's receipt keeps its date received in both dates.
  ARTRN_FLD* f = GetFldARTRN(*db);
  const long receipt = d4recNo(docs);
  f4assign(f->docstat, "R");
  f4assign(f->duedat, c.Day(day).c_str());
  std::vector<std::string> skipped;
  if (WritePickedDocuments(p, picks, f4str(f->slmcod), &skipped) != 1 || !skipped.empty()) return 0;
  DATA4* bank = UseBKTRN(*db);
  if (bank == nullptr) return 0;
  // The line without an amount takes what the others leave.
  double left = total;
  for (const Payment& pay : payments) left -= pay.amount;
  left = std::round(left * 100) / 100;
  for (const Payment& pay : payments) {
    if (d4go(docs, receipt) != 0) return 0;
    // A cheque's number is the cheque's; the other kinds take the receipt's.
    const bool banked = pay.cheque[0] != '\0';
    const std::string number =
        std::string(pay.type) + (banked ? PadText(pay.cheque, 10) : std::string(f4str(f->docnum)).substr(0, 10));
    const double amount = pay.amount > 0 ? pay.amount : left;
    d4blank(bank);
    if (banked) f4assign(d4field(bank, "CHQDAT"), c.Day(day).c_str());
    if (AddArPaymentLine(p, {number, amount, banked}) != 1) return 0;
  }
  if (d4go(docs, receipt) != 0) return 0;
  return EndReceiptPayments(p) == 1 ? receipt : 0;
}

namespace {

// January's sales at the warehouse and the shop: credit sales, a cash sale,
// a debit note, a credit note of each settlement, other income, and two
// receipts; February's credit and cash sale.
bool SalesAndReceipts(DemoContext& c) {
  CQVData* db = c.db;
  for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseARRCPIT, &UseARRCPCQ, &UseARTRNRM, &UseISVAT,
                                  &UseBKTRN, &UseOESO, &UseOESOIT, &UseSTCRD, &UseSTLOC, &UseSTMAS})
    if (use(*db) == nullptr) return false;
  OpenArClones(db, true);
  OpenStockClones(db);
  std::string first, second, third, cashSale, debitNote, income, setOff, credit, refund;
  if (!SaveArDocument(c, {kArCreditSale, "C0001", 6, '2', ""},
                      {{"RIC-0001", "01", 20, 215.00}, {"SAU-0001", "01", 24, 32.00}}, &first) ||
      !SaveArDocument(c, {kArCashSale, "C0005", 7, '1', ""},
                      {{"DRY-0001", "02", 30, 6.00}, {"OIL-0001", "02", 6, 55.00}}, &cashSale) ||
      !SaveArDocument(c, {kArCreditSale, "C0002", 9, '2', ""},
                      {{"RIC-0002", "01", 30, 140.00}, {"OIL-0002", "01", 12, 62.00}, {"SRV-0001", "01", 1, 300.00}},
                      &second) ||
      !SaveArDocument(c, {kArCreditSale, "C0003", 11, '2', ""},
                      {{"SAU-0002", "02", 12, 38.00}, {"SAU-0003", "02", 20, 28.00}}, &third))
    return false;
  // A delivery charged afterwards, settled later with the invoice.
  g_answers.push_back(28440);
  ArHeader charge{kArDebitNote, "C0001", 13, '2', first};
  charge.reason = QV_CP874("ค่าขนส่งเพิ่มเติม");
  const bool charged = SaveArDocument(c, charge, {{"SRV-0001", "01", 1, 150.00}}, &debitNote);
  g_answers.clear();
  if (!charged ||
      !SaveCreditNote(c, "C0001", 14, first, '1', {{"RIC-0001", 2}}, &setOff, QV_CP874("สินค้าชำรุด รับคืน")) ||
      !SaveCreditNote(c, "C0002", 15, second, '2', {{"RIC-0002", 5}}, &credit,
                      QV_CP874("ส่งสินค้าเกินจำนวน รับคืน")) ||
      !SaveCreditNote(c, "C0003", 16, third, '3', {{"SAU-0003", 2}}, &refund,
                      QV_CP874("สินค้าไม่ตรงตามสั่ง รับคืน")) ||
      !SaveArDocument(c, {kArOtherIncome, "C0004", 18, '2', ""}, {{"INC-0001", "01", 1, 2000.00}}, &income))
    return false;
  // February: a credit sale from the warehouse and a cash sale at the shop.
  std::string february, februaryCash;
  if (!SaveArDocument(c, {kArCreditSale, "C0003", 5, '2', "", ' ', true},
                      {{"RIC-0001", "01", 10, 215.00}, {"SAU-0001", "01", 12, 32.00}}, &february) ||
      !SaveArDocument(c, {kArCashSale, "C0005", 6, '1', "", ' ', true},
                      {{"DRY-0001", "02", 20, 6.00}, {"OIL-0001", "02", 4, 55.00}}, &februaryCash))
    return false;
  // C0001 pays what is left of its invoice and the debit note by cheque;
  // C0002 pays its invoice less the credit note in cash.
  auto open = [&](const std::string& number) {
    DATA4* docs = db->ARTRN_data;
    d4tagSelect(docs, d4tag(docs, "ARTRN1"));
    return d4seek(docs, number.c_str()) == 0 ? f4double(d4field(docs, "REMAMT")) : -1.0;
  };
  if (SaveReceipt(c, "C0001", 20, {{first, open(first)}, {debitNote, open(debitNote)}}, {{"QR", "0004512", 0}}) == 0 ||
      SaveReceipt(c, "C0002", 22, {{second, open(second)}, {credit, open(credit)}}, {{"CH", "", 0}}) == 0)
    return false;
  // C0003 pays its January invoice by cheque, less the 1 % it withholds on
  // the 1,016.00 before VAT (10.16). The cheque is paid in at the main bank
  // and clears; the receipt is posted again and so dated by the clearing.
  const long paid = SaveReceipt(c, "C0003", 13, {{third, open(third)}}, {{"QR", "0007788", 0}, {"TX", "", 10.16}});
  if (paid == 0) return false;
  DATA4* cheques = db->BKTRN_data;
  d4tagSelect(cheques, d4tag(cheques, "BKTRN3"));
  if (d4seek(cheques, ("QR" + PadText("0007788", 10)).c_str()) != 0) return false;
  const long cheque = d4recNo(cheques);
  if (PayInReceivedCheques(db, {{cheque, "01", c.Day(14), "", 0}}) != 1 ||
      ClearReceivedCheques(db, {{cheque, "01", c.Day(14), c.Day(16), 0}}) != 1)
    return false;
  if (d4go(db->ARTRN_data, paid) != 0) return false;
  ArPosting p;
  ArDocSnapshot image;
  TakeArDocSnapshot(db, &image);
  p.db = db;
  p.kind = kArReceipt;
  p.image = &image;
  p.vatRate = 7;
  return RepostReceipt(p, false) == 1;
}

// One line of a quotation or sales order: item, location, quantity, price.
struct OeLine {
  const char* item;
  const char* location;
  double qty;
  double price;
};

// A quotation or sales order saved as its form saves it: the header
// appended with the series' next number, each line through the line event
// (an order's back orders with it), then the lines ended.
bool SaveOeDocument(DemoContext& c, OeDocKind kind, const char* customer, const std::string& date, int days,
                    const std::vector<OeLine>& lines, std::string* number) {
  CQVData* db = c.db;
  DATA4* docs = UseOESO(*db);
  DATA4* items = UseSTMAS(*db);
  if (docs == nullptr || UseOESOIT(*db) == nullptr || UseARMAS(*db) == nullptr || items == nullptr) return false;
  const char* series = kind == kOeSalesOrder ? "SO" : "QT";
  d4blank(docs);
  OESO_FLD* o = GetFldOESO(*db);
  f4assignN(o->rectyp, kind == kOeSalesOrder ? "0" : "5", 1);
  f4assign(o->sonum, (std::string(series) + kNewDocNumber).c_str());
  f4assign(o->sodat, date.c_str());
  char until[9] = {};
  date4assign(until, date4long(date.c_str()) + days);
  f4assignN(o->dlvdat, until, 8);
  f4assign(o->cuscod, customer);
  f4assign(o->flgvat, "2");
  f4assignDouble(o->vatrat, 7);
  f4assignLong(o->paytrm, days);
  f4assign(o->docstat, "N");
  StampOesoUser(db);
  if (AppendDocumentHeader(db, docs, o->sonum, "OESO1", series) != 1) return false;
  OeDoc doc;
  doc.db = db;
  doc.kind = kind;
  for (const OeLine& l : lines) {
    d4tagSelect(items, d4tag(items, "STMAS1"));
    if (d4seek(items, PadText(l.item, 20).c_str()) != 0) return false;
    StartOeLine(doc);
    OESOIT_FLD* it = GetFldOESOIT(*db);
    f4assign(it->stkcod, l.item);
    f4assign(it->loccod, l.location);
    f4assign(it->stkdes, f4str(d4field(items, "STKDES")));
    f4assign(it->tqucod, f4str(d4field(items, "SQUCOD")));
    f4assign(it->itemvat, f4str(d4field(items, "VATCOD")));
    const double factor = f4double(d4field(items, "SFACTOR"));
    f4assignDouble(it->tfactor, factor > 0 ? factor : 1);
    f4assignDouble(it->ordqty, l.qty);
    f4assignDouble(it->remqty, l.qty);
    f4assignDouble(it->unitpr, l.price);
    ApplyOeLineDiscount(db);
    if (AddOeLine(doc) != 1) return false;
  }
  if (EndOeLines(doc) != 1) return false;
  *number = f4str(o->sonum);
  return true;
}

// Two quotations, one of them converted into a sales order that it keeps
// pointing at, and an order whose back orders were cancelled.
bool OrdersAndQuotations(DemoContext& c) {
  CQVData* db = c.db;
  if (UseARTRNRM(*db) == nullptr || UseSTLOC(*db) == nullptr) return false;
  std::string first, second, cancelled;
  if (!SaveOeDocument(c, kOeQuotation, "C0001", c.Day(3), 30,
                      {{"RIC-0001", "01", 20, 210.00}, {"SAU-0001", "01", 24, 31.00}}, &first) ||
      !SaveOeDocument(c, kOeQuotation, "C0002", c.Day(5), 15, {{"COF-0001", "01", 10, 140.00}}, &second) ||
      !SaveOeDocument(c, kOeSalesOrder, "C0003", c.Day(8), 7,
                      {{"RIC-0002", "01", 10, 300.00}, {"SAU-0001", "01", 12, 32.00}}, &cancelled))
    return false;
  // The second quotation accepted: a sales order of its lines.
  DATA4* docs = db->OESO_data;
  d4tagSelect(docs, d4tag(docs, "OESO1"));
  if (d4seek(docs, second.c_str()) != 0) return false;
  const long quote = d4recNo(docs);
  OESO_FLD* o = GetFldOESO(*db);
  f4assign(o->lnknum, second.c_str());
  f4assign(o->sonum, (std::string("SO") + kNewDocNumber).c_str());
  f4assign(o->sodat, c.Day(10).c_str());
  f4assign(o->dlvdat, c.Day(17).c_str());
  OeDoc convert;
  convert.db = db;
  convert.kind = kOeQuotation;
  std::string order;
  if (ConvertQuoteToOrder(convert, {true, "01  ", "SO"}, quote, &order) != 1) return false;
  // The customer took only what had arrived: the rest is cancelled.
  if (d4seek(docs, cancelled.c_str()) != 0) return false;
  OeDoc rest;
  rest.db = db;
  rest.kind = kOeSalesOrder;
  if (CancelOeBackOrder(rest, "01", c.Day(12).c_str(), 0) != 1) return false;
  // An order invoiced in part: its lines picked into an invoice, six of
  // the ten bags and all the oil; four bags stay on back order.
  std::string partly;
  if (!SaveOeDocument(c, kOeSalesOrder, "C0004", c.Day(14), 30,
                      {{"RIC-0001", "01", 10, 210.00}, {"OIL-0001", "01", 12, 55.00}}, &partly))
    return false;
  // The customer pays 1,000.00 down on the order (7 % VAT added, 1,070.00
  // in cash) the next day; the invoice applies it.
  // The deposit is typed as one line without an item, and posted as its
  // lines grid posts it when the line entry ends.
  std::string deposit;
  if (!SaveArDocument(c, {kArDeposit, "C0004", 15, '2', ""}, {{"", "01", 1, 1000.00}}, &deposit)) return false;
  ArPosting p;
  ArDocSnapshot image;
  if (!NewArDocument(c, {kArCreditSale, "C0004", 19, '2', partly, ' ', false, deposit, 1000.00}, p, image))
    return false;
  const long invoice = d4recNo(db->ARTRN_data);
  d4tagSelect(docs, d4tag(docs, "OESO1"));
  if (d4seek(docs, partly.c_str()) != 0) return false;
  std::vector<OrderLinePick> picks;
  DATA4* lines = db->OESOIT_data;
  d4tagSelect(lines, d4tag(lines, "OESOIT1"));
  for (int rc = d4seek(lines, partly.c_str()); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    OESOIT_FLD* it = GetFldOESOIT(*db);
    if (FieldBytes(GetFldOESOIT(*db)->sonum) != partly) break;
    const double qty = FieldBytes(GetFldOESOIT(*db)->stkcod).rfind("RIC-0001", 0) == 0 ? 6 : f4double(it->ordqty);
    picks.push_back({d4recNo(lines), qty, f4double(it->unitpr), "", "01  ", false, FieldBytes(it->stkdes)});
  }
  if (picks.size() != 2 || d4go(db->ARTRN_data, invoice) != 0) return false;
  return WritePickedOrderLines(p, picks) == 1 && EndArLines(p) == 1;
}

// Whether the company holds any transaction: a journal voucher, a bank
// movement, a receivable, payable or stock document.
bool HasTransactions(CQVData* db) {
  for (DATA4* d : {UseGLJNL(*db), UseBKTRN(*db), UseARTRN(*db), UseAPTRN(*db), UseSTTRN(*db), UseSTCRD(*db)}) {
    if (d == nullptr) return true;  // cannot tell: add nothing
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
      if (!d4deleted(d)) return true;
  }
  return false;
}

// The shop sells over the counter to its walk-in customer, who gives no
// tax ID: the company takes VAT documents for customers without one, as
// its settings window sets it (the switch of blank tax IDs), and its
// values are read again as that window reads them after a save.
bool AllowCustomersWithoutTaxId(CQVData* db) {
  DATA4* info = UseISINFO(*db);
  if (info == nullptr || d4go(info, 1) != 0) return false;
  FIELD4* switches = d4field(info, "SWITCHES");
  constexpr int kBlankTaxIds = 16;
  if (switches == nullptr || f4len(switches) <= kBlankTaxIds) return false;
  f4ptr(switches)[kBlankTaxIds] = 'Y';
  WriteScope save;
  if (save.Write(info, 1) != 0) save.Fail();
  return save.Commit() == 0 && OpenCompanyData(db) == 0 && Company().blankTaxIdAllowed;
}

}  // namespace

long SaveArBroughtForward(DemoContext& c, const ArBroughtForward& b) {
  CQVData* db = c.db;
  DATA4* docs = db->ARTRN_data;
  d4blank(docs);
  ARTRN_FLD* f = GetFldARTRN(*db);
  f4assignN(f->rectyp, &b.kind, 1);
  f4assign(f->docnum, b.number);
  f4assign(f->docdat, b.date.c_str());
  f4assign(f->vatdat, b.date.c_str());
  f4assign(f->duedat, b.date.c_str());
  f4assign(f->cuscod, b.customer);
  f4assign(f->bilref, "~");
  f4assign(f->nxtseq, " -1");
  f4assign(f->docstat, "N");
  f4assign(f->flgvat, b.vat);
  f4assignDouble(f->vatrat, b.vat[0] == '0' ? 0 : 7);
  f4assignDouble(f->amount, b.amount);
  f4assignDouble(f->payamt, b.received);
  CalcBfAmounts(db);
  StampArtrnUser(db);
  DATA4* customers = db->ARMAS_data;
  d4tagSelect(customers, d4tag(customers, "ARMAS1"));
  if (d4seek(customers, PadText(b.customer, 10).c_str()) != 0 || LockArCustomer(db) != 1) return 0;
  if (SaveBfDocument(db, kBfAdd, BfStored{}) != 1) return 0;
  return d4recNo(docs);
}

// What the customers owed when the books began, as invoices brought
// forward: C0002's 12,500.00 from November and the shop customer's two
// December invoices (one part received, one with VAT), the receivable the
// ledger opens with. Invoices brought forward are from before the program
// kept the books: a sale of the demonstration's month is an ordinary
// posted sale, never one of these. Then a billing slip over the shop
// customer's two with the collector's appointment date.
bool BroughtForwardAndBilling(DemoContext& c) {
  CQVData* db = c.db;
  for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseARBAL, &UseARTRN, &UseARRCPIT, &UseARTRNRM, &UseISVAT, &UseARBIL,
                                  &UseISRUN})
    if (use(*db) == nullptr) return false;
  const std::string year = std::to_string(std::stoi(c.monthStart.substr(0, 4)) - 1);
  if (SaveArBroughtForward(c, {"C0002", "IV0098502", year + "1125", "0", 12500.00, 0}) == 0) return false;
  const ArBroughtForward invoices[] = {{"C0005", "IV0099001", year + "1215", "0", 1000.00, 300.00},
                                       {"C0005", "IV0099002", year + "1220", "2", 1000.00, 0}};
  std::vector<long> recs;
  for (const ArBroughtForward& b : invoices) {
    const long rec = SaveArBroughtForward(c, b);
    if (rec == 0) return false;
    recs.push_back(rec);
  }
  DATA4* bills = db->ARBIL_data;
  d4blank(bills);
  ARBIL_FLD* b = GetFldARBIL(*db);
  f4assign(b->bilnum, (std::string("BS") + kNewDocNumber).c_str());
  f4assign(b->bildat, c.Day(25).c_str());
  f4assign(b->bilout, c.Day(25).c_str());
  f4assign(b->cuscod, "C0005");
  f4assign(b->docstat, "N");
  StampArbilUser(db);
  if (AppendDocumentHeader(db, bills, b->bilnum, "ARBIL1", "BS") != 1) return false;
  const long bill = d4recNo(bills);
  if (MakeBill(db, recs) != 1) return false;
  return WriteAppointments(db, {{bill, c.Day(28)}}) == 1;
}

std::string DemoContext::Day(int d) const {
  char date[16];
  std::snprintf(date, sizeof date, "%.6s%02d", monthStart.c_str(), d);
  return std::string(date) > monthEnd ? monthEnd : std::string(date);
}
std::string DemoContext::NextDay(int d) const {
  char date[16];
  std::snprintf(date, sizeof date, "%.6s%02d", nextMonthStart.c_str(), d);
  return std::string(date) > nextMonthEnd ? nextMonthEnd : std::string(date);
}

const std::vector<DemoStep>& DemoSteps() {
  static const std::vector<DemoStep> steps = {
      {"OpeningBalances", OpeningBalances},
      {"FixedAssets", FixedAssets},
      {"OpeningStock", OpeningStock},
      {"BankMonth", BankMonth},
      // The payables: an approved order partly received on a credit purchase,
      // a return, a cash purchase, an other expense with tax withheld, a
      // payment by cheque, an invoice brought forward and a billing slip.
      {"Purchases", Purchases},
      // The receivables' sales, receipts and received cheques with their
      // deposit slip.
      {"SalesAndReceipts", SalesAndReceipts},
      // Quotations and sales orders, one quotation converted, one order's
      // back orders cancelled.
      {"OrdersAndQuotations", OrdersAndQuotations},
      // Three invoices brought forward and a billing slip over two of them.
      {"BroughtForwardAndBilling", BroughtForwardAndBilling},
      // Received cheques paid in on a slip, cleared and one returned; paid
      // cheques issued and one voided.
      {"ChequeRegisters", ChequeRegisters},
      // A month of petty cash gathered and paid by its reimbursement.
      {"PettyCashMonth", PettyCashMonth},
      {"MonthJournal", MonthJournal},
      {"Statements", Statements},
  };
  return steps;
}

DemoResult GenerateDemoCompany(const std::string& programDir, const std::string& dataDir, std::ostream& log,
                               const char* logCharset) {
  return GenerateCompany(programDir, dataDir, DemoSteps(), log, logCharset);
}

DemoResult GenerateCompany(const std::string& programDir, const std::string& dataDir,
                           const std::vector<DemoStep>& steps, std::ostream& log, const char* logCharset) {
  DemoResult result;
  const std::string argv0 = programDir + "/qvdemo";
  const std::string data = "-d" + dataDir;
  const char* argv[] = {argv0.c_str(), data.c_str()};
  if (SetStartupPaths(2, argv) != 0) {
    log << "folder names too long\n";
    return result;
  }
  std::snprintf(stlot_path, kPathSize, "%s", is_path);
  LogPresenter presenter(log, logCharset);
  MessagePresenter* savedPresenter = GetMessagePresenter();
  SetMessagePresenter(&presenter);
  SetSessionUser("ADMIN", 9, 'T');
  SetAuthorizingUser("ADMIN");
  SetProgramDbVersion(ReadProgramDbVersion());
  ResetCompanyValues();

  CQVData db{};
  bool open = InitDatabase(&qv.cb4) == 0 && InitFormDatabase(db, nullptr) == 0;
  if (open && OpenCompanyData(&db) == 0) {
    ReloadPeriodTable(&qv);
    char start[9] = {}, end[9] = {}, nextStart[9] = {}, nextEnd[9] = {};
    if (GetPeriodDates(1, start, end) != 0 || GetPeriodDates(2, nextStart, nextEnd) != 0) {
      log << "no accounting periods\n";
    } else if (!std::filesystem::exists(MakeLanguagePath("IS.TXT"))) {
      // The saves write texts of the message file into the records.
      log << "no message file " << MakeLanguagePath("IS.TXT") << ": nothing added\n";
    } else if (HasTransactions(&db)) {
      log << "the company holds transactions already: nothing added\n";
      result.outcome = DemoOutcome::kAlreadyHasTransactions;
    } else if (!AllowCustomersWithoutTaxId(&db)) {
      log << "the company settings cannot be saved\n";
    } else {
      DemoContext context;
      context.db = &db;
      context.monthStart = start;
      context.monthEnd = end;
      context.nextMonthStart = nextStart;
      context.nextMonthEnd = nextEnd;
      g_stampDate = context.monthEnd;
      SetWorkingDate(end);
      SetJournalClock(DemoClock);
      // The sales documents settle deposits, payments and orders as the
      // program does.
      InstallArSettlementHooks();
      // One save around every step: a step that fails puts back what the
      // steps before it saved (only the running numbers stay counted on),
      // so the company is left without transactions and may be run again.
      LedgerSave all(&db);
      for (const DemoStep& step : steps) {
        if (step.run == nullptr) continue;
        if (!step.run(context)) {
          log << "step " << step.name << " failed\n";
          result.failedStep = step.name;
          all.Fail();
          break;
        }
        log << "step " << step.name << " done\n";
      }
      if (all.Commit() == 1) result.outcome = DemoOutcome::kGenerated;
      SetJournalClock(nullptr);
    }
  } else {
    log << "the company of " << dataDir << " cannot be opened\n";
  }
  CloseFormDatabase(db);
  CloseAllTables(&qv);
  code4initUndo(&qv.cb4);
  SetMessagePresenter(savedPresenter);
  return result;
}

int RunDemoCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       const char* terminalCharset) {
  if (args.size() != 2) {
    err << "usage: qvdemo PROGRAMDIR DATADIR\n";
    return 2;
  }
  const DemoResult result = GenerateDemoCompany(args[0], args[1], err, terminalCharset);
  switch (result.outcome) {
    case DemoOutcome::kGenerated:
      out << "qvdemo: the demonstration company's transactions are saved in " << args[1] << "\n";
      return 0;
    case DemoOutcome::kAlreadyHasTransactions:
      out << "qvdemo: " << args[1] << " holds transactions already; the demonstration data is not added again\n";
      return 0;
    case DemoOutcome::kFailed:
      break;
  }
  err << "qvdemo: the demonstration data could not be saved"
      << (result.failedStep.empty() ? std::string() : " (step " + result.failedStep + ")") << ".\n";
  return 1;
}

}  // namespace qvdemo
