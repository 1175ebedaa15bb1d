// The rules of the company set-up that need no window: the purchase-VAT
// prorating pair, the credit-line ladder, the accounting calendar, the
// accounts a series does not carry itself, the payment and collection
// method rules and the location-group check on closing the location list.
// The screens call these and show the message numbers they answer.
#pragma once

#include <array>
#include <string>

#include "base/textutil.h"

// Message numbers of the set-up rules.
constexpr int kMsgCreditNegative = 89;
constexpr int kMsgCreditBeforeEmpty = 90;
constexpr int kMsgCreditNotAbove = 91;
constexpr int kMsgCreditLevelLower = 92;
constexpr int kMsgProrateNot100 = 93;
constexpr int kMsgCreditLevelNine = 94;
constexpr int kMsgVatRateRange = 99;
constexpr int kMsgPeriodEndBeforeStart = 17;
constexpr int kMsgMethodNeedsAccount = 318;
constexpr int kMsgLocationGroupsMixed = 84;
constexpr int kMsgQuestionGroupsOff = 655;
constexpr int kMsgQuestionGroupsOn = 656;

// What a validator decided: accepted or not, the message to show (0 none)
// and whether it is only a warning.
struct RuleAnswer {
  bool accepted = true;
  int message = 0;
  bool warning = false;
};

// --- Purchase-VAT prorating --------------------------------------------

// The pair check of the refundable and not refundable rates: both zero turn
// prorating off ('N'); otherwise they must add up to 100 at two decimals
// (93), and an 'N' becomes 'A'. prorate is updated in place.
RuleAnswer CheckProrateRates(double typed, double other, char* prorate);

// The company's VAT rate: 0 to 99.99 percent, as its field holds (98).
RuleAnswer CheckVatRate(double typed);

// --- Credit lines ------------------------------------------------------

constexpr int kCreditLines = 5;

// The amount of line (0 = A .. 4 = E). previous is the amount of the line
// before (ignored for A). blankLevel is set when this line's level must be
// blanked (its amount is zero under a line with an amount).
RuleAnswer CheckCreditAmount(int line, double typed, bool minusSign, double previous, bool* blankLevel);
// The level of line (a digit, blank counts as 0); previousLevel is the
// level of the line before (blank for A). A lower level is refused (92)
// while the line has an amount, else blanked (blankLevel).
RuleAnswer CheckCreditLevel(int line, char typed, char previousLevel, bool lineHasAmount, bool* blankLevel);

// --- Accounting calendar -----------------------------------------------

constexpr int kCalendarPeriods = 24;

// 24 periods, each a start and an end date as CCYYMMDD (blank when unset).
struct Calendar {
  std::array<std::string, kCalendarPeriods> begin;
  std::array<std::string, kCalendarPeriods> end;
};

// Lays the whole calendar out from the start of the fiscal year: the day
// stays only in the first start; every period ends on the day before the
// first of the following month, and the next one starts on that first.
// False for a date that is not a valid CCYYMMDD.
bool LayOutCalendar(const std::string& fiscalStart, Calendar* calendar);
// A typed end date of period n (0-based): refused with 17 before the
// period's start; otherwise stored, and the next period (not after the
// last) starts the day after.
RuleAnswer SetPeriodEnd(Calendar* calendar, int n, const std::string& end);
// The first period (0-based) that ends before it starts or has a blank or
// invalid date; -1 when the calendar may be saved.
int FirstBadPeriod(const Calendar& calendar);
// Date arithmetic on CCYYMMDD texts; "" for an invalid date.
std::string AddDays(const std::string& date, int days);
bool IsValidDate(const std::string& date);

// --- Series accounts ---------------------------------------------------

// Whether the series type takes account n (1..12) from elsewhere, so that
// the field is blanked and skipped (the field-active check of ACCNUMnn).
// perpetual: the company keeps perpetual stock records.
bool SeriesAccountFromElsewhere(const char* type, int account, bool perpetual);

// --- Payment and collection methods ------------------------------------

// The fields of a method row the rules read and change.
struct MethodRow {
  char type[3] = "ZP";       // "ZP" payment, "ZR" collection
  std::string bank;          // SHORTNAM, blank when none
  std::string account;       // ACCNUM01, blank when none
  char cheque = ' ';         // the cheque switch
};

// The cheque switch typed (onSave: the field is left by the save key).
RuleAnswer ValidateMethodCheque(MethodRow* row, char value, bool onSave);
// The bank typed (already found in BKMAS by the caller).
RuleAnswer ValidateMethodBank(MethodRow* row, bool onSave);
// The account typed; exists says whether it is in the chart (only asked
// with the ledger link on).
RuleAnswer ValidateMethodAccount(MethodRow* row, bool onSave, bool linkOn, bool exists);
// Field-active checks: whether the bank and the account may be entered.
bool MethodBankActive(const MethodRow& row);
bool MethodAccountActive(MethodRow* row);

// --- Location groups ---------------------------------------------------

enum class LocationGroups { kNone, kSomeWithout, kAllWith, kNoLocations };
enum class CloseStep {
  kClose,          // the framework's closing check follows
  kRefuse,         // message 84, the form stays open
  kAskSwitchOff,   // question 655: OK sets the switch to 'N'
  kAskSwitchOn,    // question 656: OK sets the switch to 'Y'
};
// Classifies by reading the groups until both kinds were met.
template <typename Groups>
LocationGroups ClassifyLocationGroups(const Groups& groups) {
  bool with = false, without = false, any = false;
  for (const std::string& g : groups) {
    any = true;
    (IsBlank(g) ? without : with) = true;
    if (with && without) return LocationGroups::kSomeWithout;
  }
  if (!any) return LocationGroups::kNoLocations;
  return with ? LocationGroups::kAllWith : LocationGroups::kNone;
}
CloseStep LocationCloseStep(LocationGroups groups, bool switchOn);
