// Appointment to collection.
#include "receivables/arappoint_qt.h"

#include <QApplication>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/messages.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "engine/date4.h"
#include "forms/subscreen_qt.h"
#include "grid/selectlist_qt.h"
#include "qvtable_arbil.h"
#include "qvtable_armas.h"
#include "qvtable_isfld.h"
#include "receivables/arbill.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"

namespace {

// Rows that can be marked at once; with entries of 12 bytes the list's buffer takes 999 x 12 =
// 11988 bytes.
constexpr int kMaxMarks = 999;
constexpr int kEntrySize = 12;  // record number, then the date CCYYMMDD
constexpr int kMsgBeforeWorkingDate = 4601;
constexpr int kKeyF5 = 116;
constexpr int kKeyEnter = 13;
constexpr int kKeyFieldButton = 135;  // F24, also sent as each row is shown

CAppointDlg* g_dialog = nullptr;

// The list takes a plain function, so the running dialogue is reached through g_dialog. With none
// running the key is simply answered 1.
int NotifyAppoint(FormScreen*, int code, int index, int count) {
  return g_dialog != nullptr ? g_dialog->Notify(code, index, count) : 1;
}

// Entries are packed bytes, so the number is copied out instead of being read through a pointer
// that may be misaligned. Entry 2 begins at byte 24 and its date at byte 28.
long EntryRecord(const std::vector<char>& items, int index) {
  int32_t rec = 0;
  std::memcpy(&rec, items.data() + static_cast<size_t>(index) * kEntrySize, sizeof rec);
  return rec;
}

}  // namespace

int v_appdat(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  std::string date = *call.text;
  date.resize(8, ' ');
  if (date4long(date.c_str()) <= 0) return 0;
  // Both dates are CCYYMMDD text, so comparing them as strings puts them in date order: "20240131"
  // comes before "20240201".
  if (date < std::string(WorkingDate())) ShowErrorBox(kMsgBeforeWorkingDate);
  return 1;
}

const CallbackEntry CAppointForm::kCallbacks[] = {{"v_appdat", &v_appdat}, {nullptr, nullptr}};

CAppointForm::CAppointForm(QWidget* parent) : CDataForm(parent) { callbacks = kCallbacks; }

bool CAppointForm::Open() {
  formDb.moduleCode = "ARBIL";
  if (!FirstUpdate()) return false;
  db = &formDb;
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, &UseARMAS, &UseARBIL})
    if (use(formDb) == nullptr) return false;
  if (error4code(&formDb.cb4) < 0) return false;
  SelectARMAS1(formDb);
  currentTable = SelectARBIL2(formDb);
  return true;
}

CAppointDlg::CAppointDlg() : form_(new CAppointForm) {}

CAppointDlg::~CAppointDlg() {
  g_dialog = nullptr;
  delete form_;
}

int CAppointDlg::Run() {
  if (!form_->Open()) return 0;
  CQVData& db = form_->formDb;
  if (!HasBillWithoutAppointment(db)) {
    // Nothing left to appoint is news, not a fault.
    ShowInfoBox(kMsgNoBillWithoutAppointment);
    return 0;
  }
  d4top(db.ISFLD_data);
  // Set once before the list opens, not for each row, so the first date asked for starts from the
  // working date.
  f4assign(GetFldISFLD(db)->appdat, WorkingDate());
  RelateArmasByCuscod(db, db.ARBIL_data);
  FieldDesc desc;
  desc.name = "BILNUM";
  desc.width = 12;
  LookupDesc* lookup = form_->LoadLookup("ARBILAPP", desc, 1);
  if (lookup == nullptr) return 0;
  // An unset date is eight blanks. With that as prefix of the list's keys, the rows are confined
  // to slips that have no appointment yet.
  if (lookup->keys != nullptr)
    for (int i = 0; i < lookup->keys->count; ++i) lookup->keys->keys[static_cast<size_t>(i)].prefix = std::string(8, ' ');
  items_.assign(static_cast<size_t>(kEntrySize) * kMaxMarks, 0);
  g_dialog = this;
  // The dialogue's own window stands while the list runs, its form inside.
  std::unique_ptr<CResourceDialog> window;
  if (const DialogTemplate* t = UiResources().FindDialog(kAppointDialog)) {
    window = std::make_unique<CResourceDialog>(*t, QApplication::activeWindow());
    window->setObjectName(QStringLiteral("appointToCollection"));
    form_->setParent(window.get());
    form_->hide();
    window->show();
  }
  CMultiSelectDlg list(window.get());
  list.Setup(lookup, &NotifyAppoint, items_.data(), kEntrySize, kMaxMarks, 0);
  list.exec();
  // Cleared before the lookup and the window go, so a late key from the list no longer reaches
  // this dialogue.
  g_dialog = nullptr;
  form_->DeleteLookupHolder(desc);
  // Qt deletes a widget's children with it. The form belongs to the destructor, so it is taken out
  // of the window before the window goes, or it would be deleted twice.
  if (window) {
    form_->setParent(nullptr);
    window->close();
  }
  return written_;
}

int CAppointDlg::Notify(int code, int index, int count) {
  CQVData& db = form_->formDb;
  DATA4* bills = db.ARBIL_data;
  if (code == kKeyF5) {
    std::vector<BillAppointment> chosen;
    for (int i = 0; i < count; ++i) {
      const char* at = items_.data() + static_cast<size_t>(i) * kEntrySize + sizeof(int32_t);
      chosen.push_back({EntryRecord(items_, i), std::string(at, 8)});
    }
    // The list's place among the slips is kept and restored after the write, which works on other
    // records. written_ adds up over repeated presses of F5, and Run returns that sum.
    const long rec = d4recNo(bills);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int n = WriteAppointments(&db, chosen);
    QApplication::restoreOverrideCursor();
    if (n > 0) written_ += n;
    if (rec > 0) d4go(bills, rec);
    return 1;
  }
  if (code == kKeyFieldButton) {
    // A chosen row shows its date; any other row none.
    if (index >= 0 && index < count)
      f4assignN(GetFldARBIL(db)->appdat, items_.data() + static_cast<size_t>(index) * kEntrySize + sizeof(int32_t), 8);
    else
      f4assign(GetFldARBIL(db)->appdat, "");
    return 1;
  }
  if (code != kKeyEnter) return 1;
  if (index >= 0) {
    // Dropped: only the date shown goes; nothing is written before F5.
    f4assign(GetFldARBIL(db)->appdat, "");
    return 1;
  }
  // A row being picked has its entry at position count, just after those already marked: with two
  // rows marked it is entry 2, which holds the record number but no date yet.
  const long rec = EntryRecord(items_, count);
  d4go(bills, rec);
  // Anything but 1 from the date screen answers 0 to the list, with the slip made current again
  // and no date stored in the entry.
  if (RunSubScreen(*form_, "ARBILAPP", kAppointDateDialog, nullptr, 1, CAppointForm::kCallbacks, nullptr, 0) != 1) {
    d4go(bills, rec);
    return 0;
  }
  const std::string date(f4ptr(GetFldISFLD(db)->appdat), 8);
  std::memcpy(items_.data() + static_cast<size_t>(count) * kEntrySize + sizeof(int32_t), date.data(), 8);
  // The slip is read again first, because d4go loads the record buffer and would overwrite a date
  // put there earlier.
  d4go(bills, rec);
  f4assignN(GetFldARBIL(db)->appdat, date.data(), 8);
  return 1;
}

int RunAppointDlg() {
  CAppointDlg dlg;
  dlg.Run();
  return 0;
}
