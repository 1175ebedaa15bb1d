// Document running numbers: the series of ISRUN in a grid (journal books,
// account-set counters and payment or collection methods have modules of
// their own), each added and changed in the set-up sub-screen of its type.
#pragma once

#include "forms/moduleframe_qt.h"

class CIsrunForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIsrunForm(QWidget* parent = nullptr);
  ~CIsrunForm() override;
  bool InitialUpdate();
  // Search: the series of a typed prefix.
  void Search();
  // The list shows no journal books, fixed-asset counters or methods; the
  // sub-screens need them all (the book of a series is one).
  void HideOtherModules(bool hide);

  static const CallbackEntry kCallbacks[];
};

class CIsrunFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIsrunFrame(QWidget* parent = nullptr);
  CIsrunForm* SeriesForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CIsrunForm* form_ = nullptr;
};

// The set-up sub-screen of the form's current ISRUN record (ISRUN's
// buffer), by its type: 1 when the user confirmed with OK, else 0 (also
// when the sub-screen file is missing: message 632). Journal books use it
// too; its callbacks are the series' own.
int RunSeriesSetup(CDataForm& form, bool add);

// The journal book's extended information (a grid event): 0 on OK, -1
// otherwise.
int glbook_Update(CallbackCall& call);

// "4. Document Running No." on its command.
void RegisterSeriesSetupFrame();
