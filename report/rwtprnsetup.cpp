/*
 * Chooses a printer from the set-up table and runs raw print jobs on it. SelectReportPrinter finds
 * the record, publishes its code, page length and print mode and, unless it only queries, applies
 * the settings and notes a destination. A connection is no more than that name and a flag; the
 * file or spooler job is opened by StartPrinterJob, which installs a byte sink for the composer of
 * rwtprinter.h. WritePrinterJob feeds the composer and FinishPrinterJob drains it before the sink
 * is taken away. The state is shared by the whole program, so one job runs at a time.
 */
#include "report/rwtprnsetup.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/qvdata.h"
#include "qvtable_scprn.h"
#include "report/rwtprinter.h"
#include "report/rwtreport.h"
#include "shell/rights.h"

namespace {

// Texts of IS.TXT this file shows.
constexpr int kMsgPrinterNotFound = 2809;
constexpr int kMsgNoPrinterDefined = 2811;
constexpr int kMsgCannotOpenPrinter = 2812;
constexpr int kMsgNoDefaultPrinter = 2813;
constexpr int kMsgPrintFailed = 2814;
constexpr int kMsgProgramNotStarted = 314;
constexpr size_t kMaxPrinterName = 50;

SpoolerHooks g_spooler;
// A blank means that no record has been selected yet; StartPrinterJob then asks for the first
// record instead of seeking a blank code.
char g_code[2] = {' ', 0};
int g_pageLength = 66;
int g_printMode = 0;
std::string g_printerName;
bool g_connectionOpen = false;
// A job in progress.
bool g_jobOpen = false;
// Set while a job writes to a file. FinishPrinterJob tells by it whether to close a file or to end
// a spooler job.
std::FILE* g_fileJob = nullptr;
std::string g_jobName;

// Takes one digit and nothing else: " 3 " gives 3, while "12", "A" and an empty field give the
// fallback.
int digitOf(const std::string& s, int fallback) {
  std::string t = Trimmed(s);
  if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') return t[0] - '0';
  return fallback;
}

// "file" and "file:OUT.PRN" match, "file2" and "FILE" do not: the comparison keeps case and wants
// the colon.
bool isFilePrinter(const std::string& name) {
  return name == kFilePrinter || name.rfind(std::string(kFilePrinter) + ":", 0) == 0;
}

bool isQueue(const std::string& name) {
  if (!g_spooler.queues) return false;
  for (const std::string& q : g_spooler.queues())
    if (q == name) return true;
  return false;
}

// A plain file name goes to the report work folder, as "PRINTER.PRN" does:
// the printer's name field is too narrow for most full paths, and a name
// taken from the working folder would land anywhere.
std::string filePrinterPath(const std::string& name) {
  // The prefix with its colon is five characters: "file:out.prn" passes "out.prn" on, while
  // "file:" alone is not longer than five and falls to PRINTER.PRN. MakeOutputPath puts a bare
  // name into capitals.
  if (name.size() > std::strlen(kFilePrinter) + 1)
    return MakeOutputPath(name.substr(std::strlen(kFilePrinter) + 1), "", false);
  return MakeOutputPath("PRINTER.PRN", "", false);
}

// The program and its arguments, split at blanks: never through a shell.
std::vector<std::string> programArguments(const std::string& text) {
  std::vector<std::string> args;
  std::istringstream in(text);
  std::string word;
  while (in >> word) args.push_back(word);
  return args;
}

// Checks that the name can be printed to and sets the flag; nothing is opened yet. On a refusal
// the flag is cleared, but g_printerName keeps the last destination accepted.
bool openConnection(const std::string& name, int messageOnFailure) {
  if (name.empty() || !(isFilePrinter(name) || isQueue(name))) {
    ShowMessage(kMsgError, messageOnFailure, name.c_str());
    g_connectionOpen = false;
    return false;
  }
  g_printerName = name;
  g_connectionOpen = true;
  return true;
}

}  // namespace

void SetSpoolerHooks(SpoolerHooks hooks) { g_spooler = std::move(hooks); }

void SelectReportPrinter(const char* code, bool queryOnly, bool fromTemplate, CQVData* db) {
  CQVData& q = db ? *db : qv;
  DATA4* d = SelectSCPRN1(q);
  if (!d) return;
  std::string wanted = code && *code && *code != ' ' ? std::string(1, code[0]) : std::string();
  bool found = false;
  // Only an exact hit counts as found. Another code falls back to the first record in the table's
  // order, and unless this is a query the user is told so once the settings are applied.
  if (!wanted.empty()) found = d4seek(d, wanted.c_str()) == 0;
  if (!found && d4top(d) != 0) {
    ShowMessage(kMsgError, kMsgPrinterNotFound, wanted.c_str(), MessageText(MessageFileKind::Application, kMsgNoPrinterDefined).c_str());
    return;
  }
  if (d4eof(d)) {
    ShowMessage(kMsgError, kMsgPrinterNotFound, wanted.c_str(), MessageText(MessageFileKind::Application, kMsgNoPrinterDefined).c_str());
    return;
  }
  std::string key = FieldBytes(d4field(d, "PRNNUM"));
  g_code[0] = key.empty() ? ' ' : key[0];
  FIELD4* lpp = d4field(d, "LPP");
  g_pageLength = lpp ? f4int(lpp) : g_pageLength;
  g_printMode = digitOf(FieldBytes(d4field(d, "RESERVE1")), 0);
  if (g_printMode > 2) g_printMode = 0;
  // A query ends here, before the composer's settings, the printer program or the destination are
  // touched.
  if (queryOnly) return;

  std::string name = Trimmed(FieldBytes(d4field(d, "PRNNAM")));
  if (name.size() > kMaxPrinterName) name.resize(kMaxPrinterName);
  ApplyPrinterSetup(&q, !fromTemplate);
  if (!wanted.empty() && !found) ShowMessage(kMsgError, kMsgPrinterNotFound, wanted.c_str(), g_code);

  // A set-up naming a queue (or the file) prints there; else the port in
  // text mode, else the system's default queue.
  if (isFilePrinter(name) || isQueue(name)) {
    openConnection(name, kMsgCannotOpenPrinter);
    return;
  }
  // The port counts only in print mode 0 and only when it names the file printer or an existing
  // queue.
  std::string port = Trimmed(FieldBytes(d4field(d, "COMPORT")));
  if (g_printMode == 0 && !port.empty() && (isFilePrinter(port) || isQueue(port))) {
    openConnection(port, kMsgCannotOpenPrinter);
    return;
  }
  std::string def = g_spooler.defaultQueue ? g_spooler.defaultQueue() : std::string();
  openConnection(def, kMsgNoDefaultPrinter);
}

void ApplyPrinterSetup(CQVData* db, bool runProgram) {
  CQVData& q = db ? *db : qv;
  DATA4* d = q.SCPRN_data;
  if (!d) return;
  SetLineDrawing(Trimmed(FieldBytes(d4field(d, "FRAME"))) != "N");
  ParsePrinterInitCodes(FieldBytes(d4field(d, "ESCSEQ")));
  // A blank suffix names no file: the table in use stays.
  std::string suffix = FieldBytes(d4field(d, "THICOD"));
  while (suffix.size() < 2) suffix += ' ';
  // The suffix is used as two characters: "05" loads TAC11X05.TBL, and a single "A" is padded, so
  // its file name holds a blank before the dot.
  if (Trimmed(suffix).size() > 0) {
    std::string file = "TAC11X" + suffix.substr(0, 2) + ".TBL";
    LoadPrinterCodeTable(MakeLanguagePath(file.c_str()));
  }
  // Switched off first because only level 9 asks for downloaded fonts. A level without a case
  // below leaves the printer type as it was.
  SetFontDownload(false);
  switch (digitOf(FieldBytes(d4field(d, "PRNLEV")), -1)) {
    case 0: SetPrinterType(0); break;
    case 1: case 6: SetPrinterType(1); break;
    case 2: case 7: SetPrinterType(2); break;
    case 3: case 8: SetPrinterType(3); break;
    case 9: SetPrinterType(3); SetFontDownload(true); break;
    default: break;
  }
  auto amount = [&](const char* name) {
    FIELD4* f = d4field(d, name);
    return f ? f4int(f) : 0;
  };
  SetLineFeedAmounts(amount("SPACE_H"), amount("SPACE_M"), amount("SPACE_L"));
  FIELD4* lpp = d4field(d, "LPP");
  if (lpp) g_pageLength = f4int(lpp);
  std::string program = Trimmed(FieldBytes(d4field(d, "BATFILE")));
  if (runProgram && !program.empty()) {
    std::vector<std::string> args = programArguments(program);
    // Without a spooler hook the program counts as not startable, so the user sees the same
    // message as after a failed start.
    int error = g_spooler.runProgram ? g_spooler.runProgram(args) : ENOEXEC;
    if (error != 0) ShowMessage(kMsgError, kMsgProgramNotStarted, program.c_str(), error);
  }
}

bool LoadPrinterCodeTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::string text = MessageBoxString(kStringCannotOpenFile);
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    ShowTextBox(text.c_str());
    return false;
  }
  // One byte more than a table: a longer file then reads 258 bytes and misses the exact length
  // below, instead of passing by its first 257.
  unsigned char table[kPrinterTableSize + 1];
  in.read(reinterpret_cast<char*>(table), sizeof table);
  if (in.gcount() == static_cast<std::streamsize>(kPrinterTableSize)) InstallPrinterCodeTable(table);
  return true;
}

int GetDefaultPrinterName(char* buffer, int* size) {
  std::string name = g_spooler.defaultQueue ? g_spooler.defaultQueue() : std::string();
  if (name.empty()) return 0;
  // The size counts the terminating zero, so "lp0" needs 4. Nothing is copied when the size is
  // null or too small.
  int need = static_cast<int>(name.size()) + 1;
  if (!size || *size < need) {
    if (size) *size = need;
    return 0;
  }
  std::memcpy(buffer, name.c_str(), need);
  return 1;
}

char* GetSelectedPrinterCode() { return g_code; }

void SetFeedLevel(const char* text) {
  if (!text) return;
  int amounts[3];
  GetLineFeedAmounts(&amounts[0], &amounts[1], &amounts[2]);
  const char* p = text;
  // Position decides which amount a number replaces: "10,,5" sets upper to 10 and lower to 5 and
  // keeps base. A piece that is not a whole number from 0 to 255 keeps the amount in use as well.
  for (int i = 0; i < 3; ++i) {
    const char* end = std::strchr(p, ',');
    std::string piece = end ? std::string(p, end) : std::string(p);
    piece = Trimmed(piece);
    if (!piece.empty()) {
      char* stop = nullptr;
      long v = std::strtol(piece.c_str(), &stop, 10);
      if (stop && *stop == 0 && v >= 0 && v <= 255) amounts[i] = static_cast<int>(v);
    }
    if (!end) break;
    p = end + 1;
  }
  SetLineFeedAmounts(amounts[0], amounts[1], amounts[2]);
}

int PrinterPageLength() { return g_pageLength; }
int SelectedPrintMode() { return g_printMode; }
const std::string& SpoolerPrinterName() { return g_printerName; }
bool SpoolerConnectionOpen() { return g_connectionOpen; }
void CloseSpoolerConnection() { g_connectionOpen = false; }

std::vector<std::string> AvailablePrinters() {
  std::vector<std::string> out = g_spooler.queues ? g_spooler.queues() : std::vector<std::string>();
  out.push_back(kFilePrinter);
  return out;
}

namespace {

void reportFailure(const std::string& why) {
  ShowMessage(kMsgError, kMsgPrintFailed, g_printerName.c_str(), why.c_str());
}

}  // namespace

bool StartPrinterJob(const std::string& title) {
  if (!g_connectionOpen) SelectReportPrinter(g_code[0] == ' ' ? nullptr : g_code, false);
  if (!g_connectionOpen) return false;
  // An error kept from the last job would make this one answer false at its first write, and a
  // line left in the composer would come out at its head, so both are cleared before the sink is
  // set.
  ResetPrinterWriteError();
  ResetPrinterLines();
  g_jobName = title;
  if (isFilePrinter(g_printerName)) {
    std::string path = filePrinterPath(g_printerName);
    g_fileJob = std::fopen(path.c_str(), "wb");
    if (!g_fileJob) {
      reportFailure(path + ": " + std::strerror(errno));
      return false;
    }
    // The sink reads g_fileJob at each call, so the file must stay open until the sink has been
    // replaced.
    SetPrinterByteSink([](const char* b, size_t n) { return std::fwrite(b, 1, n, g_fileJob) == n; });
  } else {
    std::string error;
    if (!g_spooler.start || !g_spooler.start(g_printerName, title, &error)) {
      reportFailure(error);
      return false;
    }
    SetPrinterByteSink([](const char* b, size_t n) { return g_spooler.write && g_spooler.write(b, n); });
  }
  // Set before the fonts are sent, because the callback below clears it when it cannot start the
  // follow-up job; that is how the failure is noticed afterwards.
  g_jobOpen = true;
  if (FontDownload() && !FontsDownloaded()) {
    // The fonts go first, each file a job of its own; the output goes on in
    // a new one.
    bool toFile = g_fileJob != nullptr;
    DownloadPrinterFonts(prog_path, [toFile] {
      if (toFile) return true;
      std::string error;
      if (g_spooler.finish && !g_spooler.finish(&error)) {
        reportFailure(error);
        return false;
      }
      if (!g_spooler.start || !g_spooler.start(g_printerName, "Download Font...", &error)) {
        reportFailure(error);
        g_jobOpen = false;
        return false;
      }
      return true;
    });
    if (!g_jobOpen || PrinterWriteFailed()) {
      SetPrinterByteSink(nullptr);
      g_jobOpen = false;
      CloseSpoolerConnection();
      return false;
    }
  }
  return true;
}

bool WritePrinterJob(const char* bytes, size_t length) {
  if (!g_jobOpen) return false;
  WritePrinterBytes(bytes, length);
  return !PrinterWriteFailed();
}

bool FinishPrinterJob() {
  if (!g_jobOpen) return false;
  // The flag goes first, so a second call answers false. EndPrinterOutput still needs the sink and
  // its own writes can fail, so the error is read after it.
  g_jobOpen = false;
  EndPrinterOutput();
  bool ok = !PrinterWriteFailed();
  std::string error = ok ? std::string() : std::string(std::strerror(EIO));
  SetPrinterByteSink(nullptr);
  if (g_fileJob) {
    if (std::fclose(g_fileJob) != 0 && ok) {
      ok = false;
      error = std::strerror(errno);
    }
    g_fileJob = nullptr;
  } else {
    // The spooler's job is ended even after a failed write, and the first error is the one that
    // gets shown.
    std::string finishError;
    bool done = g_spooler.finish && g_spooler.finish(&finishError);
    if (!done && ok) {
      ok = false;
      error = finishError;
    }
  }
  if (!ok) reportFailure(error);
  return ok;
}

void InstallReportPrinterHooks() {
  ReportPrinterHooks hooks;
  hooks.open = [](const std::string& name) { return StartPrinterJob(name); };
  hooks.write = [](const char* b, size_t n) { return WritePrinterJob(b, n); };
  hooks.close = [] { return FinishPrinterJob(); };
  hooks.printMode = [] { return SelectedPrintMode(); };
  SetReportPrinterHooks(std::move(hooks));
}

void ResetPrinterSelection() {
  g_code[0] = ' ';
  g_pageLength = 66;
  g_printMode = 0;
  g_printerName.clear();
  g_connectionOpen = false;
  g_jobOpen = false;
  if (g_fileJob) std::fclose(g_fileJob);
  g_fileJob = nullptr;
}
