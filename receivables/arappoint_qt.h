// Appointment to collection: the slips without an appointment date in a
// multi-select list, a date asked for each one picked, and F5 writing the
// dates into the slips.
#pragma once

#include <vector>

#include "forms/dataform_qt.h"

constexpr unsigned kCmdAppointCollection = 45014;
constexpr int kAppointDialog = 2522;
constexpr int kAppointDateDialog = 2528;

// The hidden form the dialogue runs on: its own database object, ISFLD,
// ARMAS and ARBIL.
class CAppointForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CAppointForm(QWidget* parent = nullptr);
  bool Open();
  static const CallbackEntry kCallbacks[];
};

class CAppointDlg {
 public:
  CAppointDlg();
  ~CAppointDlg();
  // The whole dialogue; the number of slips written.
  int Run();
  // The list's keys: a row picked (index -1) or dropped, F5.
  int Notify(int code, int index, int count);

 private:
  CAppointForm* form_;
  std::vector<char> items_;
  int written_ = 0;
};

// The handler of 45014; answers 0.
int RunAppointDlg();
// "v_appdat": a valid date; one before the working date is shown 4601 and
// accepted.
int v_appdat(CallbackCall& call);
