/*
 * Sets up a company for payables tests and reads results back from its tables. The readers open
 * the files through a Writer of their own, so they see what has reached the disk, not the
 * program's buffers. Only onSupplier moves the program's own record position.
 */
#include "payables/ap_fixture.h"

namespace qvtest {

void ApFixture::setUpAp(FieldValues company) {
  setUpCompany(company);
  for (DATA4* d : {UseAPMAS(db), UseAPBAL(db), UseAPTRN(db), UseAPRCPIT(db)}) ASSERT_NE(d, nullptr);
  // Messages from the set-up must not count as the test's.
  messages.boxes.clear();
}

void ApFixture::onSupplier(const std::string& code) {
  SelectAPMAS1(db);
  // The key is padded to 10 characters, as the seek should match the whole code.
  ASSERT_EQ(d4seek(db.APMAS_data, PadText(code, 10).c_str()), 0) << code;
}

double ApFixture::number(const char* table, const char* tag, const std::string& key, const char* field) {
  Writer w;
  DATA4* d = w.open(data() + "/" + table + ".DBF");
  d4tagSelect(d, d4tag(d, tag));
  // NaN equals nothing, so a missing record fails a comparison instead of passing as 0.
  if (d4seek(d, PadText(key, 10).c_str()) != 0) return std::nan("");
  return f4double(d4field(d, field));
}

std::string ApFixture::text(const char* table, const char* tag, const std::string& key, const char* field) {
  Writer w;
  DATA4* d = w.open(data() + "/" + table + ".DBF");
  d4tagSelect(d, d4tag(d, tag));
  if (d4seek(d, PadText(key, 10).c_str()) != 0) return "<none>";
  return f4str(d4field(d, field));
}

std::vector<std::string> ApFixture::paymentItems() {
  Writer w;
  DATA4* d = w.open(data() + "/APRCPIT.DBF");
  std::vector<std::string> out;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (d4deleted(d)) continue;
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.2f", f4double(d4field(d, "PAYAMT")));
    out.push_back(TrimmedRight(f4str(d4field(d, "RCPNUM"))) + ">" + TrimmedRight(f4str(d4field(d, "DOCNUM"))) +
                  " " + f4str(d4field(d, "RECTYP")) + " " + amount);
  }
  // Sorted, so expectations do not depend on the order in which the lines were written.
  std::sort(out.begin(), out.end());
  return out;
}

int ApFixture::live(const char* table) {
  Writer w;
  DATA4* d = w.open(data() + "/" + table + ".DBF");
  int n = 0;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) n += d4deleted(d) ? 0 : 1;
  return n;
}

}  // namespace qvtest
