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
bool ForEachStoredRecord(const std::string& path, const std::function<void(DATA4*)>& each);

// The field, trimmed on the right, of the last record whose keyField is key
// (trimmed); "<none>" when there is none.
std::string StoredField(const std::string& path, const char* keyField, const std::string& key,
                        const char* field);

// How many records of the table at path, not deleted, hold key in field.
int CountStored(const std::string& path, const char* field, const std::string& key);

// Every voucher line of the journal in the data folder has its voucher and
// every voucher balances to half a satang; the number of vouchers.
size_t ExpectEveryVoucherBalanced(const std::string& data);

// The message texts of the activity log (ISLOG in the secure folder) for
// event, in the order logged.
std::vector<std::string> LoggedTexts(const std::string& secure, const char* event);

// The document type's print control (ISRUN REPRN_LEV) set to level in the
// running-number table the form has open.
void SetPrintControl(DATA4* runs, const char* type, const char* level);

}  // namespace qvtest
