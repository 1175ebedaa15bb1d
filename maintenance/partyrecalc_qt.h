// "8. A/P Recalculate" and "B. A/R Recalculate": the partner range and the
// two check settings, then the recalculation of the balances with its run
// log; the window closes when the run ends.
#pragma once

#include "forms/moduleframe_qt.h"
#include "shell/progress_qt.h"

struct PartySide;

constexpr int kCmdApRecalc = 45013;
constexpr int kCmdArRecalc = 45023;

// One form for both sides; the side, dialog, screen and controls differ.
class CPartyRecalcForm : public CDataForm {
  Q_OBJECT

 public:
  struct Layout {
    const PartySide* side;
    int dialog;
    const char* screen;
    const CallbackEntry* callbacks;
    const char *fromField, *toField;
    int textControl, detailControl;
    int (*scopeDefaults)(CQVData* db);
  };
  CPartyRecalcForm(const Layout& layout, QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeEdit() override;
  // F9 in the parameter entry proceeds as the button does.
  int OnEdit() override;
  void Proceed();
  bool Running() const { return running_; }

 private:
  Layout layout_;
  CProgressPanel panel_;
  bool running_ = false;
};

class CAprecalcForm : public CPartyRecalcForm {
  Q_OBJECT

 public:
  explicit CAprecalcForm(QWidget* parent = nullptr);
};

class CArrecalcForm : public CPartyRecalcForm {
  Q_OBJECT

 public:
  explicit CArrecalcForm(QWidget* parent = nullptr);
};

class CAprecalcFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CAprecalcFrame(QWidget* parent = nullptr);
  CPartyRecalcForm* RecalcForm() const { return form_; }

 private:
  CPartyRecalcForm* form_ = nullptr;
};

class CArrecalcFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CArrecalcFrame(QWidget* parent = nullptr);
  CPartyRecalcForm* RecalcForm() const { return form_; }

 private:
  CPartyRecalcForm* form_ = nullptr;
};

// The two recalculation windows.
void RegisterPartyRecalcFrames();
