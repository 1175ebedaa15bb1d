// The conversion of data kept by release 1.0 for audit mode: every journal
// voucher goes back to the unposted book, the company is marked converted
// and the ledger balances are rebuilt from the journal.
#pragma once

#include <functional>
#include <string>

struct CQVData;

constexpr int kMsgAlreadyConverted10 = 48;
constexpr int kMsgNotAuditMode = 49;
constexpr int kMsgConverted10Done = 754;
constexpr int kMsgChartInUse = 1200;
constexpr int kMsgJournalInUse = 1201;
constexpr int kMsgConvert10Failed = 9923;

// db is opened on folder (the company's data folder); confirm runs the YES
// question with ISFLD TXT1/TXT2 filled (true on OK). The journal's rewrite
// and the company's flag are one save: all of it lands or none. 0 when
// converted, else the number of the message shown (or -1 when the user
// stopped it or a table could not be opened).
int ConvertJournalTo15(CQVData* db, const std::string& folder, const std::function<bool()>& confirm);
