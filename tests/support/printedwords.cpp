/*
 * Prints a form through the report engine into text and checks how an amount in words came out on
 * it. A shipped form is first converted to code page 874 and put where the program keeps its
 * forms, then loaded, limited to one document key and run into an output file, whose bytes come
 * back as the result. The checks work on such text as single bytes, comparing words with blanks
 * left out, since a wrapped line may break at any of them. Line widths are measured apart from
 * that, in printed columns.
 */
#include "support/printedwords.h"

namespace qvtest {

std::vector<std::string> Lines(const std::string& text) {
  // Empty lines are kept, so indexes match printed rows; a newline at the very end adds no further
  // line: "a\r\n\r\nb\r\n" gives "a", "" and "b".
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

std::string AmountInWords(double amount, bool thai) {
  char out[kAmountWordsSize];
  std::string words = thai ? FormatBahtText(out, amount) : FormatAmountWords(out, amount, "BAHT", "STANG");
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return "(" + words + ").";
}

// Takes one column's text off a printed line: two blanks in a row end it, a single blank does not.
// "  ab cd   ef" gives "ab cd"; a blank line gives "".
std::string UpToGap(const std::string& s) {
  const size_t from = s.find_first_not_of(' ');
  if (from == std::string::npos) return {};
  const size_t gap = s.find("  ", from);
  return s.substr(from, gap == std::string::npos ? std::string::npos : gap - from);
}

std::string WithoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\r') out += c;
  return out;
}

int PrintedColumns(const std::string& line) {
  int n = 0;
  // A Thai mark shares the column of its consonant, so it adds nothing to the width.
  for (unsigned char c : line) n += IsThaiMark(c) || c == '\r' ? 0 : 1;
  return n;
}

::testing::AssertionResult WordsPrintedWhole(const std::string& printed, const std::string& words, int right) {
  const size_t at = printed.find(words.substr(0, 8));
  if (at == std::string::npos) return ::testing::AssertionFailure() << "no words in\n" << printed;
  const size_t lineStart = printed.rfind('\n', at) == std::string::npos ? 0 : printed.rfind('\n', at) + 1;
  const size_t firstEnd = printed.find('\n', at);
  // The words must run over two lines here; WordsWhole also takes them on one.
  if (firstEnd == std::string::npos) return ::testing::AssertionFailure() << "words on the last line";
  // Without a newline after the second line, find gives npos and the text's size stands in for it.
  const size_t secondEnd = std::min(printed.find('\n', firstEnd + 1), printed.size());
  const std::string first = printed.substr(lineStart, firstEnd - lineStart);
  const std::string second = printed.substr(firstEnd + 1, secondEnd - firstEnd - 1);
  const std::string whole = WithoutBlanks(words);
  const std::string tail = WithoutBlanks(UpToGap(second));
  const std::string head = WithoutBlanks(printed.substr(at, firstEnd - at));
  // The second line must hold a real end of the words, and the first must start with all the rest.
  // For "(ONEBAHT)." (10 bytes) and the tail "BAHT)." (6), the head must begin with the 4 bytes
  // "(ONE"; whatever follows them on the first line is ignored.
  const bool joined = !tail.empty() && tail.size() < whole.size() &&
                      whole.compare(whole.size() - tail.size(), tail.size(), tail) == 0 &&
                      head.compare(0, whole.size() - tail.size(), whole, 0, whole.size() - tail.size()) == 0;
  if (!joined)
    return ::testing::AssertionFailure() << "wanted [" << words << "] over\n" << first << "\n" << second;
  if (PrintedColumns(first) > right || PrintedColumns(second) > right)
    return ::testing::AssertionFailure() << "wider than " << right << " columns:\n" << first << "\n" << second;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult WordsWhole(const std::string& text, const std::string& words, int right) {
  const size_t at = text.find(words.substr(0, 8));
  if (at == std::string::npos) return ::testing::AssertionFailure() << "no words in\n" << text;
  const size_t from = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  const size_t end = text.find('\n', at);
  std::string first = text.substr(from, end - from), second;
  if (!first.empty() && first.back() == '\r') first.pop_back();
  // Runs to the end of the line, so other text printed after the words makes the comparison fail.
  std::string printed = first.substr(at - from);
  if (WithoutBlanks(printed) != WithoutBlanks(words) && end != std::string::npos) {
    second = text.substr(end + 1, text.find('\n', end + 1) - end - 1);
    if (!second.empty() && second.back() == '\r') second.pop_back();
    // The next line counts as a continuation only if its text starts at the same byte offset as
    // the words above.
    if (second.size() > at - from && second.find_first_not_of(' ') == at - from)
      printed += " " + UpToGap(second.substr(at - from));
  }
  if (WithoutBlanks(printed) != WithoutBlanks(words))
    return ::testing::AssertionFailure() << "wanted [" << words << "] over\n" << first << "\n" << second;
  if (PrintedColumns(first) > right || PrintedColumns(second) > right)
    return ::testing::AssertionFailure() << "wider than " << right << " columns:\n" << first << "\n" << second;
  return ::testing::AssertionSuccess();
}

void CopyFormAsInstalled(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each CP874 character is one byte, so the result is never longer than the UTF-8 text.
  std::string out(text.size() + 16, '\0');
  iconv_t cd = iconv_open("CP874", "UTF-8");
  char* src = text.data();
  size_t srcLeft = text.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // iconv lowers dstLeft as it writes; what remains is unused filling.
  out.resize(out.size() - dstLeft);
  std::ofstream(to, std::ios::binary | std::ios::trunc) << out;
}

std::string PrintOneDocument(CRwtReport& report, const std::string& form, const std::string& data,
                             const std::string& secure, const std::string& key, const std::string& output,
                             int* rc) {
  report.ForceOutputFile(output, 0);
  std::vector<RwtPathVariable> vars = {{"DATA_PATH", data}, {"SECURE_PATH", secure}};
  *rc = report.LoadTemplate(form.c_str(), vars);
  if (*rc != 0) return "";
  std::string padded = key;
  // Short keys are filled with blanks to 12 bytes, longer ones stay whole; the same key then
  // serves as both ends of the range.
  padded.resize(std::max<size_t>(padded.size(), 12), ' ');
  report.SetRange(0, 0, 0, padded.c_str(), padded.c_str(), 0);
  *rc = report.Run();
  return ReadFile(output);
}

// The hooks hold a reference to text, which must outlive them; successive prints are appended.
ReportPrinterHooks PrinterInto(std::string& text) {
  ReportPrinterHooks printer;
  printer.open = [](const std::string&) { return true; };
  printer.write = [&text](const char* bytes, size_t length) {
    text.append(bytes, length);
    return true;
  };
  printer.close = [] { return true; };
  printer.printMode = [] { return 0; };
  return printer;
}

std::string PrintShippedForm(CQVData& db, unsigned char* rights, const RwtCallback* callbacks,
                             const std::string& program, const std::string& data, const char* language,
                             const char* form, const std::string& key, const std::string& output,
                             std::vector<MessageBoxRequest>& boxes) {
  const std::string path = program + "/THAI/" + form;
  // The form goes into the THAI folder in either language, replacing the one there; the folder
  // must already exist.
  CopyFormAsInstalled(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language + "/" + form, path);
  SetSessionUser("CLERK", 9, std::string(language) == "ENG" ? 'E' : 'T');
  CRwtReport report(&db, rights, nullptr, callbacks);
  boxes.clear();
  int rc = 0;
  const std::string text = PrintOneDocument(report, path, data, program + "/SECURE", key, output, &rc);
  EXPECT_EQ(rc, 0) << form;
  // Any message box raised while loading or printing fails the test, but the text is still
  // returned.
  for (const MessageBoxRequest& b : boxes) ADD_FAILURE() << form << ": " << b.number << " " << b.text;
  return text;
}

}  // namespace qvtest
