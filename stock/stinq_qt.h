// The stock balance inquiry window (Shift+F4): the item, the set's
// quantity and prices and the as-of date on a parameter screen; saving
// the parameters or the print command prints the inquiry.
#pragma once

#include "forms/moduleframe_qt.h"

constexpr int kCmdStockInquiry = 53624;
constexpr int kCmdPrintInquiry = 44013;

class CStinqForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CStinqForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  // Saving the parameters prints.
  int OnEdit() override;
  // The field with the focus checked, the parameters kept, the inquiry printed.
  void PrintInquiry();

  static const CallbackEntry kCallbacks[];
};

class CStinqFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CStinqFrame(QWidget* parent = nullptr);
  CStinqForm* InquiryForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CStinqForm* form_ = nullptr;
};
