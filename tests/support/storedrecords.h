// The records a program stored, read through an engine of its own as
// another program would: what a window's save or print wrote, checked
// without the window's own table buffers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "engine/xbase.h"

namespace qvtest {

// Calls each on every record of the table at path, deleted ones too;
// whether the table opened.
inline bool ForEachStoredRecord(const std::string& path, const std::function<void(DATA4*)>& each) {
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, path.c_str());
  if (d != nullptr)
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) each(d);
  code4initUndo(&cb);
  return d != nullptr;
}

// The field, trimmed on the right, of the last record whose keyField is key
// (trimmed); "<none>" when there is none.
inline std::string StoredField(const std::string& path, const char* keyField, const std::string& key,
                               const char* field) {
  std::string out = "<none>";
  ForEachStoredRecord(path, [&](DATA4* d) {
    if (TrimmedRight(f4str(d4field(d, keyField))) == key) out = TrimmedRight(f4str(d4field(d, field)));
  });
  return out;
}

// How many records of the table at path, not deleted, hold key in field.
inline int CountStored(const std::string& path, const char* field, const std::string& key) {
  int n = 0;
  ForEachStoredRecord(path, [&](DATA4* d) { n += !d4deleted(d) && TrimmedRight(f4str(d4field(d, field))) == key ? 1 : 0; });
  return n;
}

// Every voucher line of the journal in the data folder has its voucher and
// every voucher balances to half a satang; the number of vouchers.
inline size_t ExpectEveryVoucherBalanced(const std::string& data) {
  std::set<std::string> vouchers;
  EXPECT_TRUE(ForEachStoredRecord(data + "/GLJNL.DBF", [&](DATA4* d) {
    if (!d4deleted(d)) vouchers.insert(f4str(d4field(d, "VOUCHER")));
  }));
  std::map<std::string, double> net;
  const bool opened = ForEachStoredRecord(data + "/GLJNLIT.DBF", [&](DATA4* d) {
    if (d4deleted(d)) return;
    const std::string voucher = f4str(d4field(d, "VOUCHER"));
    EXPECT_EQ(vouchers.count(voucher), 1u) << "voucher line without its voucher: " << voucher;
    const double amount = f4double(d4field(d, "AMOUNT"));
    net[voucher] += f4str(d4field(d, "SIDE"))[0] == '0' ? amount : -amount;
  });
  EXPECT_TRUE(opened);
  for (const auto& [voucher, sum] : net) EXPECT_NEAR(sum, 0, 0.005) << "voucher " << voucher;
  return vouchers.size();
}

// The message texts of the activity log (ISLOG in the secure folder) for
// event, in the order logged.
inline std::vector<std::string> LoggedTexts(const std::string& secure, const char* event) {
  std::vector<std::string> out;
  ForEachStoredRecord(secure + "/ISLOG", [&](DATA4* d) {
    if (TrimmedRight(f4str(d4field(d, "EVENT"))) == event) out.push_back(TrimmedRight(f4str(d4field(d, "MSGTEXT"))));
  });
  return out;
}

// The document type's print control (ISRUN REPRN_LEV) set to level in the
// running-number table the form has open.
inline void SetPrintControl(DATA4* runs, const char* type, const char* level) {
  ASSERT_NE(runs, nullptr);
  for (int rc = d4top(runs); rc == 0 && !d4eof(runs); rc = d4skip(runs, 1))
    if (std::string(f4str(d4field(runs, "DOCTYP"))) == type) {
      f4assign(d4field(runs, "REPRN_LEV"), level);
      ASSERT_EQ(d4write(runs, d4recNo(runs), 0), 0);
      return;
    }
  FAIL() << "no document type " << type;
}

}  // namespace qvtest
