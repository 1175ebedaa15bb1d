// The rules purchase orders and sales orders keep alike, as tables of
// cases each side runs through its own fixture: a line's change or removal
// moves the open totals (on order, back orders) by its outstanding change
// and never below what was received or delivered; a cancellation takes
// every line out with its outstanding part, or closes the order; cancelling
// what is outstanding cancels exactly that; a typed amount on a line
// without a price gives the price; each command over a whole order is
// wholly done or not at all, and a process killed at any of its writes
// leaves the tables before or after it. Each side's fixture implements
// OrderCaseSide; where the two sides differ, the difference is a member of
// it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/killed_writes.h"
#include "data/ordertotals.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "stock/orderdoc.h"

namespace qvtest {

// One line of a case's order: item "A" of the side at location "01".
struct OrderCaseLine {
  double ordered = 10;
  double factor = 12;
  double price = 120;
};

class OrderCaseSide {
 public:
  virtual ~OrderCaseSide() = default;
  // An order entered as the form does (header, lines through the line
  // events, lines left); the header current afterwards.
  virtual void EnterOrder(const std::string& number, const std::vector<OrderCaseLine>& lines) = 0;
  // qty of a line received or delivered, as the documents that take it do.
  virtual void MarkDone(const std::string& number, const std::string& seq, double qty) = 0;
  // The order's header current, and the document the events work on.
  virtual OrderDoc& OnOrder(const std::string& number) = 0;
  // The line current, as the grid stands on it for an edit.
  virtual void OnOrderLine(const std::string& number, const std::string& seq) = 0;
  virtual OrderSide Side() = 0;
  // The side's own entry points, which the window's events call.
  virtual int RememberLine(OrderDoc& doc) = 0;
  virtual int ChangeLine(OrderDoc& doc) = 0;
  virtual int RemoveLine(OrderDoc& doc) = 0;
  virtual int EndLines(OrderDoc& doc) = 0;
  virtual int CancelDocument(OrderDoc& doc, int right) = 0;
  virtual int CancelOutstanding(OrderDoc& doc, const char* reason, const char* date, int right) = 0;
  virtual double TakeLineAmount(double typed) = 0;
  // The open totals of item "A" (all locations) and at "01".
  virtual double OpenQty() = 0;
  virtual double OpenQtyAt01() = 0;
  // Stored values, read through an engine of their own; "<none>" for a
  // record not on file.
  virtual std::string Header(const std::string& number, const char* field) = 0;
  virtual std::string Line(const std::string& number, const std::string& seq, const char* field) = 0;
  // The order and stock tables, byte for byte.
  virtual std::string TablesState() = 0;
  // Cancellation entries in the activity log.
  virtual size_t CancelLogEntries() = 0;
  // The message boxes shown, and the answers the next questions get.
  virtual std::vector<int> Shown() = 0;
  virtual void ClearShown() = 0;
  virtual void Answer(int button) = 0;
  // The open totals equal factor x outstanding over the open order lines.
  virtual void ExpectOpenMatchesLines() = 0;
  // A card line of a receipt or delivery that took qty of the order line,
  // the line left as it was: what the adjustment counts.
  virtual void CardTakes(const std::string& number, const std::string& seq, double qty) = 0;
  virtual int AutoAdjust(OrderDoc& doc) = 0;
  // A remark kept for the order.
  virtual void Remark(const std::string& number) = 0;
  // The company, and what the commands use opened again in a process that
  // starts afresh.
  virtual CompanyFixture& Company() = 0;
  virtual void Reopen() = 0;

  // Where the sides differ.
  std::string prefix;              // of the numbers: "PO", "SO"
  int msgBelowDone = 0;            // a line below what was received/delivered
  int msgAskPartlyDone = 0;        // the cancellation's question
  bool closingKeepsAmount = false; // a closed order keeps its amounts
};

inline double StoredNumber(const std::string& text) { return text == "<none>" ? 0 : std::atof(text.c_str()); }

// A line's edit or removal, after part of it was received or delivered.
inline void RunLineChangeCases(OrderCaseSide& s) {
  struct Case {
    const char* name;
    double done;                // of the 10 ordered (factor 12)
    double ordered, cancelled;  // typed into the edit; ordered < 0: the line is removed
    int answer;
    double outstanding, open;   // afterwards (open in stock units, from before the order)
  };
  const Case cases[] = {
      {"raised on a partly done line", 4, 12, 0, 1, 8, 96},
      {"lowered to what was done", 4, 4, 0, 1, 0, 0},
      {"lowered below what was done", 4, 3, 0, -1, 6, 72},
      {"a cancelled quantity on an edit", 0, 10, 3, 1, 7, 84},
      {"raised with a part cancelled", 0, 12, 1, 1, 11, 132},
      {"an untouched line removed", 0, -1, 0, 1, 0, 0},
      {"a partly done line cannot be removed", 4, -1, 0, -1, 6, 72},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = s.prefix + "000010" + std::to_string(++n);
    const double before = s.OpenQty();
    s.EnterOrder(number, {OrderCaseLine{}});
    if (c.done > 0) s.MarkDone(number, "  1", c.done);
    const std::string tables = s.TablesState();
    OrderDoc& d = s.OnOrder(number);
    s.OnOrderLine(number, "  1");
    s.ClearShown();
    const OrderSide side = s.Side();
    if (c.ordered < 0) {
      EXPECT_EQ(s.RemoveLine(d), c.answer);
    } else {
      s.RememberLine(d);
      f4assignDouble(side.ordqty, c.ordered);
      f4assignDouble(side.canqty, c.cancelled);
      ApplyOrderLineDiscount(side.amounts);
      EXPECT_EQ(s.ChangeLine(d), c.answer);
    }
    EXPECT_EQ(s.Shown(), c.answer == 1 ? std::vector<int>{} : std::vector<int>{s.msgBelowDone});
    // A refusal leaves every table as it was.
    if (c.answer != 1) {
      EXPECT_EQ(s.TablesState(), tables);
    }
    EXPECT_NEAR(StoredNumber(s.Line(number, "  1", "REMQTY")), c.outstanding, 1e-6);
    EXPECT_NEAR(s.OpenQty() - before, c.open, 1e-6);
    ASSERT_EQ(s.EndLines(d), 1);
    // The header written as the lines are left holds the line's amount.
    if (c.ordered >= 0) {
      EXPECT_NEAR(StoredNumber(s.Header(number, "AMOUNT")), (c.answer == 1 ? c.ordered : 10) * 120, 1e-6);
    }
    if (c.ordered < 0 && c.answer == 1) {
      EXPECT_EQ(s.Header(number, "NXTSEQ"), "   ");
      EXPECT_NEAR(StoredNumber(s.Header(number, "AMOUNT")), 0, 1e-6);
    }
    s.ExpectOpenMatchesLines();
  }
}

// Cancelling a whole order: untouched, and partly done with the question
// answered either way.
inline void RunCancelDocumentCases(OrderCaseSide& s) {
  struct Case {
    const char* name;
    double done;  // of the first line's 10
    int answer;   // to the question, 0: none asked
    int rc;
    const char* status;
    double openLeft;  // of the first line, in stock units
  };
  const Case cases[] = {
      {"untouched: cancelled without a question", 0, 0, 1, "C", 0},
      {"partly done, OK: cancelled", 4, kButtonOk, 1, "C", 0},
      {"partly done, Cancel: closed", 4, kButtonCancel, 2, "E", 72},
  };
  int n = 0;
  SetAuthorizingUser("BOSS");
  const size_t logged = s.CancelLogEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = s.prefix + "000020" + std::to_string(++n);
    const double before = s.OpenQty();
    s.EnterOrder(number, {OrderCaseLine{}, OrderCaseLine{5, 1, 40}});
    if (c.done > 0) s.MarkDone(number, "  1", c.done);
    const std::string amount = s.Header(number, "AMOUNT"), net = s.Header(number, "NETAMT");
    const std::string firstLine = s.Line(number, "  1", "REMQTY");
    OrderDoc& d = s.OnOrder(number);
    s.ClearShown();
    if (c.answer != 0) s.Answer(c.answer);
    EXPECT_EQ(s.CancelDocument(d, 2), c.rc);
    EXPECT_EQ(s.Shown(), c.answer != 0 ? std::vector<int>{s.msgAskPartlyDone} : std::vector<int>{});
    EXPECT_EQ(s.Header(number, "DOCSTAT"), c.status);
    EXPECT_EQ(TrimmedRight(s.Header(number, "USERID")), "BOSS");
    if (c.rc == 1) {
      // Every line gone (numbered "@@@", so no longer under its number),
      // the part done never was open.
      EXPECT_NEAR(s.OpenQty() - before, 0, 1e-6);
      EXPECT_NEAR(s.OpenQtyAt01(), 0, 1e-6);
      for (const char* seq : {"  1", "  2"}) {
        EXPECT_EQ(s.Line(number, seq, "SEQNUM"), "<none>") << seq;
      }
      for (const char* f : {"AMOUNT", "VATAMT", "NETAMT"}) {
        EXPECT_NEAR(StoredNumber(s.Header(number, f)), 0, 1e-6) << f;
      }
      EXPECT_EQ(s.Header(number, "CMPDAT"), "20260215");
    } else {
      // Closed: the lines stay as they are; the amounts as the side says.
      EXPECT_NEAR(s.OpenQty() - before, c.openLeft + 5, 1e-6);
      EXPECT_EQ(s.Line(number, "  1", "REMQTY"), firstLine);
      if (s.closingKeepsAmount) {
        EXPECT_EQ(s.Header(number, "AMOUNT"), amount);
        EXPECT_EQ(s.Header(number, "NETAMT"), net);
      } else {
        EXPECT_NEAR(StoredNumber(s.Header(number, "AMOUNT")), 0, 1e-6);
      }
    }
    s.ExpectOpenMatchesLines();
  }
  // Right 2 logs each cancellation.
  EXPECT_EQ(s.CancelLogEntries() - logged, 3u);
}

// Cancelling what is outstanding: a partly done line, a line done in full
// and an untouched one.
inline void RunCancelOutstandingCases(OrderCaseSide& s) {
  struct Case {
    const char* seq;
    double ordered, done;
    double cancelled;  // afterwards
    const char* reason;
  };
  const Case cases[] = {
      {"  1", 10, 6, 4, "R1"},
      {"  2", 5, 5, 0, "  "},
      {"  3", 2, 0, 2, "R1"},
  };
  const std::string number = s.prefix + "0000301";
  std::vector<OrderCaseLine> lines;
  for (const Case& c : cases) lines.push_back(OrderCaseLine{c.ordered, 1, 10});
  s.EnterOrder(number, lines);
  for (const Case& c : cases)
    if (c.done > 0) s.MarkDone(number, c.seq, c.done);
  OrderDoc& d = s.OnOrder(number);
  ASSERT_EQ(s.CancelOutstanding(d, "R1", "20260214", 1), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seq);
    EXPECT_NEAR(StoredNumber(s.Line(number, c.seq, "CANQTY")), c.cancelled, 1e-6);
    EXPECT_NEAR(StoredNumber(s.Line(number, c.seq, "REMQTY")), 0, 1e-6);
    EXPECT_EQ(s.Line(number, c.seq, "CANCELTYP"), c.reason);
    EXPECT_EQ(s.Line(number, c.seq, "CANCELDAT"), c.cancelled > 0 ? "20260214" : "        ");
  }
  EXPECT_NEAR(s.OpenQty(), 0, 1e-6);
  EXPECT_EQ(s.Header(number, "DOCSTAT"), "M");
  EXPECT_EQ(s.Header(number, "CMPDAT"), "20260215");
  s.ExpectOpenMatchesLines();
}

// A typed amount on a line: without a price it gives the price (raised to
// the price decimals) and what that overshoots as the discount; with one,
// the amount is worked from the line.
inline void RunTypedAmountCases(OrderCaseSide& s) {
  struct Case {
    double qty, price, typed;
    const char* disc;
    double newPrice, discount, amount;
    const char* text;  // the discount text afterwards
  };
  const Case cases[] = {
      {3, 0, 100, "", 33.34, 0.02, 100, "      0.02"},
      {3, 0, 1000, "", 333.34, 0.02, 1000, "      0.02"},
      {1, 0, 250, "", 250, 0, 250, "          "},
      {4, 0, 1000, "", 250, 0, 1000, "          "},
      // A wide difference still fits the 10-character text.
      {7, 0, 99999999.99, "", 14285714.29, 0.04, 99999999.99, "      0.04"},
      {3, 10, 500, "10%", 10, 3, 27, nullptr},
      {3, 100, 999, "10%", 100, 30, 270, nullptr},
  };
  const int decimals = GetCompanyPriceDecimals();
  SetCompanyPriceDecimals(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const OrderSide side = s.Side();
    d4blank(side.lines);
    f4assignDouble(side.amounts.ordqty, c.qty);
    f4assignDouble(side.amounts.unitpr, c.price);
    f4assign(side.amounts.disc, c.disc);
    EXPECT_NEAR(s.TakeLineAmount(c.typed), c.amount, 1e-6);
    EXPECT_NEAR(f4double(side.amounts.unitpr), c.newPrice, 1e-6);
    EXPECT_NEAR(f4double(side.amounts.discamt), c.discount, 1e-6);
    EXPECT_NEAR(f4double(side.amounts.trnval), c.amount, 1e-6);
    if (c.text != nullptr) {
      EXPECT_EQ(std::string(f4ptr(side.amounts.disc), 10), c.text);
    }
  }
  SetCompanyPriceDecimals(decimals);
}

// The commands over a whole order, each one save: the cancellation, the
// cancellation of what is outstanding and the adjustment to the cards. The
// fewest writes each makes (a failure at any of them is tried).
struct OrderCommand {
  const char* name;
  int (*run)(OrderCaseSide& s, OrderDoc& d);
  int minWrites;
};
inline const std::vector<OrderCommand>& OrderCommands() {
  static const std::vector<OrderCommand> commands = {
      {"cancel", [](OrderCaseSide& s, OrderDoc& d) { return s.CancelDocument(d, 0); }, 5},
      {"cancel outstanding",
       [](OrderCaseSide& s, OrderDoc& d) { return s.CancelOutstanding(d, "R1", "20260214", 0); }, 3},
      {"auto adjust", [](OrderCaseSide& s, OrderDoc& d) { return s.AutoAdjust(d); }, 3},
  };
  return commands;
}

// Each command on an order of two lines with a remark, the second line
// taken in part by a card: the n-th write failing, for every n, leaves
// the tables as they were and the open totals equal to the lines; then the
// command goes through.
inline void RunAllOrNothingCases(OrderCaseSide& s) {
  int n = 0;
  for (const OrderCommand& c : OrderCommands()) {
    SCOPED_TRACE(c.name);
    const std::string number = s.prefix + "000040" + std::to_string(++n);
    s.EnterOrder(number, {OrderCaseLine{}, OrderCaseLine{4, 1, 10}});
    s.Remark(number);
    s.CardTakes(number, "  2", 1);
    ExpectEveryFailedWritePutBack(
        [&] { return c.run(s, s.OnOrder(number)); }, c.minWrites, [&] { return s.TablesState(); },
        [&](int) { s.ExpectOpenMatchesLines(); });
    s.ExpectOpenMatchesLines();
  }
}

// A process killed right after each write of a cancellation, and of the
// cancellation of what is outstanding: the company opened again holds the
// tables as before the command or as after it, and the open totals equal
// the lines.
inline void RunKilledCommandCases(OrderCaseSide& s) {
  const std::string whole = s.prefix + "0000501", outstanding = s.prefix + "0000502";
  s.EnterOrder(whole, {OrderCaseLine{}, OrderCaseLine{4, 1, 10}});
  s.EnterOrder(outstanding, {OrderCaseLine{3, 12, 120}});
  const auto state = [&] { return s.TablesState(); };
  const auto reopen = [&] { s.Reopen(); };
  {
    SCOPED_TRACE("cancel");
    ExpectKilledAtEveryWriteBeforeOrAfter(
        s.Company(), state, reopen, [&] { return s.CancelDocument(s.OnOrder(whole), 0); }, 5);
  }
  {
    SCOPED_TRACE("cancel outstanding");
    ExpectKilledAtEveryWriteBeforeOrAfter(
        s.Company(), state, reopen,
        [&] { return s.CancelOutstanding(s.OnOrder(outstanding), "R1", "20260214", 0); }, 3);
  }
  ASSERT_EQ(OpenCompanyData(&s.Company().db), 0);
  s.Reopen();
  s.ExpectOpenMatchesLines();
}

}  // namespace qvtest
