// The Thai test print.
#include "setup/printertest.h"

#include <cstdio>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "report/rwtprinter.h"
#include "report/rwtprnsetup.h"

namespace {

// Every line of the text through the printer's filter.
void SendLines(std::FILE* file) {
  // A line longer than the buffer arrives in several pieces, sent one after the other, so no text
  // is lost.
  char line[1024];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::string text(line);
    WritePrinterBytes(text.data(), text.size());
  }
}

void WriteRaw(const std::string& text) {
  for (char c : text) WritePrinterByte(static_cast<unsigned char>(c));
}

}  // namespace

int PrintThaiTest(bool everyCode) {
  // No job has begun here, so only the connection is closed. Later exits must finish the job
  // first.
  if (!StartPrinterJob("Print test Thai's codes")) {
    CloseSpoolerConnection();
    return -1;
  }
  if (MessagePresenter* p = GetMessagePresenter())
    p->setStatusText("Print to printer '" + SpoolerPrinterName() + "'");
  const std::string path = MakeLanguagePath("TEST.DOC");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ShowErrorBox(kMsgCannotOpen, path.c_str());
    FinishPrinterJob();
    CloseSpoolerConnection();
    return -2;
  }
  if (!everyCode) {
    SendLines(file);
  } else {
    for (int n : kTestCodeTables) {
      char name[16];
      // Number 11 gives "TAC11X__.TBL", 12 characters and the end mark, which fits the 16 bytes.
      std::snprintf(name, sizeof name, "TAC%02dX__.TBL", n);
      LoadPrinterCodeTable(MakeLanguagePath(name));
      char head[16];
      std::snprintf(head, sizeof head, "\n(%d)\n", n);
      WriteRaw(head);
      // The previous pass left the file at its end; without this the later sections would have a
      // heading but no text.
      std::rewind(file);
      SendLines(file);
    }
  }
  // The form feed pushes out the last, partly filled page.
  WritePrinterByte('\f');
  std::fclose(file);
  FinishPrinterJob();
  CloseSpoolerConnection();
  return 0;
}
