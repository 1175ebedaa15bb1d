/*
 * All the readers here go through ForEachStoredRecord, which starts its own CODE4 engine, walks
 * the table from top to end of file and shuts the engine down before it returns. The DATA4 a
 * callback receives is valid only during that walk, so callbacks copy what they keep into strings.
 * SetPrintControl alone works on a table its caller holds open.
 */
#include "support/storedrecords.h"

namespace qvtest {

bool ForEachStoredRecord(const std::string& path, const std::function<void(DATA4*)>& each) {
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  DATA4* d = d4open(&cb, path.c_str());
  if (d != nullptr)
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) each(d);
  code4initUndo(&cb);
  return d != nullptr;
}

std::string StoredField(const std::string& path, const char* keyField, const std::string& key,
                        const char* field) {
  std::string out = "<none>";
  ForEachStoredRecord(path, [&](DATA4* d) {
    if (TrimmedRight(f4str(d4field(d, keyField))) == key) out = TrimmedRight(f4str(d4field(d, field)));
  });
  return out;
}

int CountStored(const std::string& path, const char* field, const std::string& key) {
  int n = 0;
  // A table that does not open counts as 0, the same as no match.
  ForEachStoredRecord(path, [&](DATA4* d) { n += !d4deleted(d) && TrimmedRight(f4str(d4field(d, field))) == key ? 1 : 0; });
  return n;
}

size_t ExpectEveryVoucherBalanced(const std::string& data) {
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
    // Side '0' adds and any other side subtracts: 100.00 on '0' against 60.00 and 40.00 on '1'
    // nets to 0.
    net[voucher] += f4str(d4field(d, "SIDE"))[0] == '0' ? amount : -amount;
  });
  EXPECT_TRUE(opened);
  // A voucher without lines never enters net, so it is not tested here but still counts in the
  // result.
  for (const auto& [voucher, sum] : net) EXPECT_NEAR(sum, 0, 0.005) << "voucher " << voucher;
  return vouchers.size();
}

std::vector<std::string> LoggedTexts(const std::string& secure, const char* event) {
  std::vector<std::string> out;
  ForEachStoredRecord(secure + "/ISLOG", [&](DATA4* d) {
    if (TrimmedRight(f4str(d4field(d, "EVENT"))) == event) out.push_back(TrimmedRight(f4str(d4field(d, "MSGTEXT"))));
  });
  return out;
}

void SetPrintControl(DATA4* runs, const char* type, const char* level) {
  ASSERT_NE(runs, nullptr);
  // DOCTYP is compared untrimmed, so type must have the field's full width.
  for (int rc = d4top(runs); rc == 0 && !d4eof(runs); rc = d4skip(runs, 1))
    if (std::string(f4str(d4field(runs, "DOCTYP"))) == type) {
      f4assign(d4field(runs, "REPRN_LEV"), level);
      ASSERT_EQ(d4write(runs, d4recNo(runs), 0), 0);
      return;
    }
  FAIL() << "no document type " << type;
}

}  // namespace qvtest
