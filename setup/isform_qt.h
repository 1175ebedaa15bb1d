// The blank data-entry forms (45534-45543): the number of copies asked in a
// sub-screen, then the command's template printed; the window closes.
#pragma once

#include "forms/moduleframe_qt.h"

struct RwtCallback;

class CIsformForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIsformForm(unsigned command, QWidget* parent = nullptr);
  bool InitialUpdate();

  // The company's code pictures as writing patterns.
  static const RwtCallback kReportCallbacks[];

 private:
  void Run();

  unsigned command_;
};

class CIsformFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIsformFrame(unsigned command, QWidget* parent = nullptr);
  CIsformForm* EntryForm() const { return form_; }

 private:
  CIsformForm* form_ = nullptr;
};

void RegisterEntryFormFrames();
