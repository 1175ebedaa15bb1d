// The printer set-ups of the installation (SCPRN, security folder): one
// record per printer code on its own screen, with the Thai test prints;
// and the small fixed window of the test prints alone.
#pragma once

#include "forms/moduleframe_qt.h"

constexpr int kCmdSetPrinterCode = 45390;
constexpr int kCmdPrintAsciiTable = 45389;
constexpr int kCmdTestPrintThai = 47001;
constexpr int kCmdTestPrintAllCodes = 47005;
constexpr int kCmdTestPrintThaiButton = 53586;
constexpr int kCmdTestPrintAllCodesButton = 53589;

class CIsprnForm : public CDataForm {
  Q_OBJECT

 public:
  CIsprnForm(int layout, QWidget* parent = nullptr);
  bool InitialUpdate();
  // A new printer starts from the values of the one on show.
  int BeforeAdd() override;
  // Asks question 45, then prints the test text or every code table.
  void TestPrint(bool everyCode);

  static const CallbackEntry kCallbacks[];

 protected:
  bool OnOtherCommand(int command) override;

 private:
  int layout_;
};

class CIsprnFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIsprnFrame(QWidget* parent = nullptr);
  CIsprnForm* PrinterForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CIsprnForm* form_ = nullptr;
};

// No toolbar, no sizing border, no maximise or minimise box: a small window
// placed at half the main window's width less 90 and half its height less
// 20 the first time it shows.
class CIsprnXFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIsprnXFrame(QWidget* parent = nullptr);
  CIsprnForm* PrinterForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CIsprnForm* form_ = nullptr;
  bool placed_ = false;
};

void RegisterPrinterSetupFrames();
