// The Template File (45062): journal templates with their lines, which
// the journal entry form copies into a new voucher.
#pragma once

#include "forms/moduleframe_qt.h"

constexpr int kCmdTemplateFile = 45062;
constexpr int kGLTemplateDialog = 5011;
constexpr int kCmdTemplateLines = 35001;  // "Entrance to Item"

class CGLTplForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CGLTplForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnDelete() override;
  // F8: the lines of the current template.
  void EnterLines();
  static const CallbackEntry kCallbacks[];
};

class CGLTplFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CGLTplFrame(QWidget* parent = nullptr);
  CGLTplForm* TemplateForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CGLTplForm* form_ = nullptr;
};

void RegisterJournalTemplateWindow();
