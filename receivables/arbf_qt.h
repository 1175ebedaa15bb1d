// Brought-forward invoices: the customers' invoices outstanding from before
// the system was used, entered with their amounts and what was received on
// them; each add, change and delete moves the customer's balance.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"
#include "receivables/arbfdoc.h"

constexpr unsigned kCmdBroughtForward = 45015;
constexpr int kBroughtForwardDialog = 2502;
constexpr int kStrBalanceBf = 2501;
constexpr int kCmdBfPageButton = 2504;
constexpr int kCmdBfPageKey = 53606;
constexpr int kCmdBfCorrection = 53586;

class CArtrnForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CArtrnForm(QWidget* parent = nullptr);
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  // The document and its posting in one save.
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;
  // The open previews and template editors of "ARTRN" and the series are
  // asked to save first.
  int CanClose() override;

  // Ctrl+E and the page button: a correction edit with the fields locked.
  void BeginCorrection();
  // F7: the receipt lines corrected through the grid; Esc ends it.
  void CorrectReceiptLines();
  void EndReceiptLines();
  void SetLinesChanged() { linesChanged_ = true; }
  void Remark();
  void Search();
  void Recalculate();
  void ShowWorkAmounts(const ArVatWork& work);
  // ARMAS on the document's customer; false (message 2) when it is not on file.
  bool StandOnCustomer();

  const RunningNumberSettings& Settings() const { return settings_; }
  bool Correcting() const { return correction_; }

 protected:
  // F7 in browse: the receipt lines corrected.
  void keyPressEvent(QKeyEvent* event) override;

 public:
  static const CallbackEntry kCallbacks[];

 private:
  RunningNumberSettings settings_{};
  std::string keyPrefix_;
  std::string keyEnd_;
  BfStored stored_;
  bool correction_ = false;
  bool fieldsLocked_ = false;
  bool linesChanged_ = false;
};

class CArtrnFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CArtrnFrame(QWidget* parent = nullptr);
  CArtrnForm* BfForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CArtrnForm* form_ = nullptr;
};
