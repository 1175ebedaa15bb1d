// Checks a document print for the amount in words: the whole text, as the
// print callback gives it, starting on one line and carried on the next,
// neither line wider than the page.
#pragma once

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/amountwords.h"
#include "base/messages.h"
#include "data/company.h"
#include "report/rwtprinter.h"
#include "report/rwtreport.h"
#include "support/files.h"

namespace qvtest {

// A printed text line by line, without the carriage returns.
std::vector<std::string> Lines(const std::string& text);

// "(WORDS)." as e_baht gives it, or the Thai text as t_baht gives it.
std::string AmountInWords(double amount, bool thai);

// The text up to the gap before the next thing printed on its line.
std::string UpToGap(const std::string& s);
std::string WithoutBlanks(const std::string& s);

// Columns a printed line takes: Thai marks sit on the letter before them.
int PrintedColumns(const std::string& line);

// The words begin on one line and end on the next, where nothing else is
// printed after them; both lines fit in right columns.
::testing::AssertionResult WordsPrintedWhole(const std::string& printed, const std::string& words, int right);

// The words printed whole within right columns: on their line, or carried
// on at the same column of the next.
::testing::AssertionResult WordsWhole(const std::string& text, const std::string& words, int right);

// A shipped form copied as the installation writes it: code page 874.
void CopyFormAsInstalled(const std::string& from, const std::string& to);


// A document form run from key to the same key (padded to 12) into output,
// as the print command runs it; the text written. rc gets the run's result.
std::string PrintOneDocument(CRwtReport& report, const std::string& form, const std::string& data,
                             const std::string& secure, const std::string& key, const std::string& output,
                             int* rc);

// Printer hooks that keep every byte printed in text, as a printer on
// which the print always succeeds.
ReportPrinterHooks PrinterInto(std::string& text);

// A shipped form of a language folder, installed under program/THAI,
// printed for one document by a clerk of that language; the run must end
// well and show no message box.
std::string PrintShippedForm(CQVData& db, unsigned char* rights, const RwtCallback* callbacks,
                             const std::string& program, const std::string& data, const char* language,
                             const char* form, const std::string& key, const std::string& output,
                             std::vector<MessageBoxRequest>& boxes);

}  // namespace qvtest
