// A company with two bank accounts, the bank series and the cheque methods,
// a customer and a supplier, for the bank postings, the cheque clearing and
// the bank-transaction saves; readers of BKTRN and of the documents.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/cp874literal.h"
#include "data/company.h"
#include "data/runno.h"
#include "ledger/bank.h"
#include "ledger_fixture.h"
#include "qvtables.h"

namespace qvtest {

class BankFixture : public LedgerFixture {
 public:
  void SetUp() override {
    LedgerFixture::SetUp();
    SetWorkingDate("20260310");
    appendRecord(data() + "/BKMAS.DBF", {{"BNKACC", "01"}, {"BNKNAM", QV_CP874("กสิกรไทย กระแสรายวัน")}, {"BNKNUM", "111-1"}, {"ACCNUM", "1140"}});
    appendRecord(data() + "/BKMAS.DBF", {{"BNKACC", "02"}, {"BNKNAM", QV_CP874("กรุงเทพ ออมทรัพย์")}, {"BNKNUM", "222-2"}, {"ACCNUM", "1100"}});
    for (const char* type : {"BD", "BW", "BT", "BU", "BV", "QP"})
      appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", type}, {"PREFIX", type}, {"DOCNUM", "0000001"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "ZR"}, {"PREFIX", "QR"}, {"ACCNUM01", "1300"}});
    appendRecord(data() + "/ISRUN.DBF", {{"DOCTYP", "ZP"}, {"PREFIX", "QP"}, {"ACCNUM01", "2300"}});
    appendRecord(data() + "/ARMAS.DBF", {{"CUSCOD", "C001"}, {"CUSNAM", "Khun A"}, {"CHQRCV", "0"}});
    appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "S001"}, {"SUPNAM", "Supplier"}, {"CHQPAY", "0"}});
  }

  // Fills the BKTRN buffer of db as a form would and makes the series current.
  void typeTransaction(const char* kind, const FieldValues& values) {
    DATA4* d = UseBKTRN(db);
    ASSERT_NE(d, nullptr);
    d4blank(d);
    ASSERT_EQ(SeekRunningNumber(&db, kind, nullptr), 0);
    f4assign(d4field(d, "BKTRNTYP"), kind);
    f4assign(d4field(d, "CHQNUM"), Pad(std::string(kind) + kNewDocNumber, 12).c_str());
    f4assign(d4field(d, "TRNDAT"), "20260310");
    f4assign(d4field(d, "CHQDAT"), "20260310");
    for (const auto& [name, value] : values) f4assign(d4field(d, name.c_str()), value.c_str());
  }

  // A cheque record appended and made current in db.
  long addCheque(const FieldValues& values) {
    appendRecord(data() + "/BKTRN.DBF", values);
    DATA4* d = UseBKTRN(db);
    d4go(d, d4recCount(d));
    return d4recCount(d);
  }

  struct Row {
    FieldValues f;
    const std::string& operator[](const std::string& name) const { return f.at(name); }
    double num(const std::string& name) const { return std::stod(f.at(name)); }
  };
  // Live records of a table, trimmed fields by name.
  std::vector<Row> rows(const char* table) {
    std::vector<Row> out;
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      Row r;
      for (int j = 1; j <= d4numFields(d); ++j) {
        FIELD4* f = d4fieldJ(d, j);
        std::string v = f4str(f);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        r.f[f4name(f)] = v;
      }
      out.push_back(r);
    }
    return out;
  }
  Row row(const char* table, const char* field, const std::string& value) {
    for (const Row& r : rows(table))
      if (r[field] == value) return r;
    ADD_FAILURE() << table << " has no " << field << " " << value;
    return {};
  }

  void restore(const std::map<std::string, std::string>& files) {
    CloseAllTables(&db);
    for (const auto& entry : std::filesystem::directory_iterator(data()))
      if (!files.count(entry.path().filename().string())) std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
  }

  using Lines = std::vector<std::tuple<std::string, char, double>>;
  static std::string K(const char* acc) { return Pad(acc, 15) + "    "; }
  Lines voucher(const std::string& number) {
    Lines e;
    for (const auto& l : linesOf(number)) e.emplace_back(l.key, l.side, l.amount);
    std::sort(e.begin(), e.end());
    return e;
  }
  static Lines sorted(Lines l) {
    std::sort(l.begin(), l.end());
    return l;
  }
};

}  // namespace qvtest
