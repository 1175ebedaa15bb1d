// A company with two bank accounts, the bank series and the cheque methods,
// a customer and a supplier, for the bank postings, the cheque clearing and
// the bank-transaction saves; readers of BKTRN and of the documents.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/cp874literal.h"
#include "data/company.h"
#include "data/writescope.h"
#include "data/runno.h"
#include "ledger/bank.h"
#include "ledger_fixture.h"
#include "qvtable_bktrn.h"
namespace qvtest {

// Prepares a small company for bank tests and gives them helpers to type a transaction, read
// tables back and check that a save is atomic. SetUp fills the master and series tables;
// typeTransaction or addCheque then leaves a current BKTRN record in db for the save under test.
// The readers return plain values, so tests compare contents and not buffers. expectAllOrNothing
// ties these together: it restores a file snapshot, reruns the save with a fault at each write and
// compares bankState. Tables must be closed whenever files are copied or replaced.
class BankFixture : public LedgerFixture {
 public:
  void SetUp() override {
    LedgerFixture::SetUp();
    SetWorkingDate("20260310");
    // These ledger accounts come back in the vouchers: a transfer of 100 with a charge of 15 from
    // bank 01 to bank 02 posts 100 to 1100 and 115 to 1140.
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
    f4assign(d4field(d, "CHQNUM"), PadText(std::string(kind) + kNewDocNumber, 12).c_str());
    f4assign(d4field(d, "TRNDAT"), "20260310");
    f4assign(d4field(d, "CHQDAT"), "20260310");
    // Applied last, so a caller's value replaces a default set above, such as CHQDAT.
    for (const auto& [name, value] : values) f4assign(d4field(d, name.c_str()), value.c_str());
  }

  // A cheque record appended and made current in db.
  long addCheque(const FieldValues& values) {
    appendRecord(data() + "/BKTRN.DBF", values);
    DATA4* d = UseBKTRN(db);
    // The append puts the record last, so the record count is also its number, which callers can
    // hand to the clearing.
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
        // Only trailing blanks are cut; a blank numeric field becomes an empty string, on which
        // num throws.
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
    // The test runs on after this failure with an empty Row, whose operator[] then throws
    // out_of_range.
    ADD_FAILURE() << table << " has no " << field << " " << value;
    return {};
  }

  void restore(const std::map<std::string, std::string>& files) {
    CloseAllTables(&db);
    // Files made since the snapshot go too, so nothing an interrupted save left behind reaches the
    // next run.
    for (const auto& entry : std::filesystem::directory_iterator(data()))
      if (!files.count(entry.path().filename().string())) std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
  }

  // The tables a bank save writes, as one text.
  std::string bankState() {
    std::ostringstream out;
    // ISRUN is not listed, so a change to a running number alone does not count as a difference.
    for (const char* table : {"BKTRN", "BKTRNIT", "ARMAS", "APMAS", "ARTRN", "GLJNL", "GLJNLIT", "ISVAT", "GLPTT",
                              "GLPTTIT", "APRCPCQ"})
      for (const Row& r : rows(table)) {
        out << table;
        for (const auto& [k, v] : r.f) out << " " << k << "=" << v;
        out << "\n";
      }
    return out.str();
  }
  // run (a save answering 1) failed at each of its writes leaves the tables
  // as before; killed before or after each write, as before or as after.
  void expectAllOrNothing(const std::function<int()>& run) {
    CloseAllTables(&db);
    const auto files = snapshot(data());
    ASSERT_EQ(OpenCompanyData(&db), 0);
    const std::string before = bankState();
    // Static because the hooks are lambdas without captures; reset because the value outlives one
    // call.
    static int writes;
    writes = 0;
    SetWriteScopeTestHook([](int w, WriteScopeStage) {
      writes = std::max(writes, w);
      return 0;
    });
    ASSERT_EQ(run(), 1);
    SetWriteScopeTestHook(nullptr);
    const std::string after = bankState();
    // If the save changed nothing, the comparisons below would pass without proving anything.
    ASSERT_NE(after, before);
    const int total = writes;
    ASSERT_GE(total, 2);
    static int at;
    for (at = 1; at <= total; ++at) {
      SCOPED_TRACE("write " + std::to_string(at));
      restore(files);
      ASSERT_EQ(OpenCompanyData(&db), 0);
      // A non-zero answer makes the write fail. The state is then read without reopening the
      // company, so the save itself must have undone its earlier writes.
      SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int { return w == at && s == WriteScopeStage::BeforeChange; });
      EXPECT_NE(run(), 1);
      SetWriteScopeTestHook(nullptr);
      EXPECT_EQ(bankState(), before);
      for (WriteScopeStage stage : {WriteScopeStage::BeforeChange, WriteScopeStage::AfterChange}) {
        restore(files);
        // restore has closed the tables, so the child opens its own. A save of 3 writes gives 3
        // failing runs and 6 killed children.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          static WriteScopeStage killStage;
          killStage = stage;
          if (OpenCompanyData(&db) != 0) _exit(5);
          SetWriteScopeTestHook([](int w, WriteScopeStage s) -> int {
            if (w == at && s == killStage) kill(getpid(), SIGKILL);
            return 0;
          });
          // Reaching this exit means the kill never came, and the WIFSIGNALED check in the parent
          // fails.
          _exit(run() == 1 ? 3 : 4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(OpenCompanyData(&db), 0);
        const std::string seen = bankState();
        // A kill late in the save may leave it complete, so both states pass but no mixture of
        // them.
        EXPECT_TRUE(seen == before || seen == after) << (stage == WriteScopeStage::BeforeChange ? "before" : "after");
      }
    }
  }

  using Lines = std::vector<std::tuple<std::string, char, double>>;
  static std::string K(const char* acc) { return PadText(acc, 15) + "    "; }
  Lines voucher(const std::string& number) {
    Lines e;
    for (const auto& l : linesOf(number)) e.emplace_back(l.key, l.side, l.amount);
    // Sorted so that the order of the voucher lines does not matter; repeated lines stay and still
    // show.
    std::sort(e.begin(), e.end());
    return e;
  }
  static Lines sorted(Lines l) {
    std::sort(l.begin(), l.end());
    return l;
  }
};

}  // namespace qvtest
