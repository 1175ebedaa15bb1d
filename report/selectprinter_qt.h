// The Select Printer command (53625, Shift+F5): the printer list of SCPRN,
// opened on the user's printer; the printer chosen serves the reports until
// the program ends or another is chosen.
#pragma once

#include <memory>

class CDataForm;
struct FieldDesc;

constexpr int kCmdSelectPrinter = 53625;
constexpr int kSelectPrinterDialog = 28444;

// Holds what the list needs: a form of its own (never shown, with its own
// database object) and one field whose lookup slot carries the list
// "ISPRNSL". Nothing is shown when SCPRN cannot be read or is empty.
class CSelectPrinterDlg {
 public:
  CSelectPrinterDlg();
  ~CSelectPrinterDlg();
  CSelectPrinterDlg(const CSelectPrinterDlg&) = delete;
  CSelectPrinterDlg& operator=(const CSelectPrinterDlg&) = delete;

  // Runs the list; true in every case.
  bool OnInitDialog();
  CDataForm& Form() { return *form_; }

 private:
  std::unique_ptr<CDataForm> form_;
  FieldDesc* desc_ = nullptr;
};

void RunSelectPrinter();
// The command's handler in the main frame's table; at start-up.
void InstallSelectPrinterCommand();
