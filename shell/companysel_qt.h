// The company list on screen: dialog 28433 "Company Selection" with the
// companies in its list 28427 (code, name, data folder).
#pragma once

#include <QPointer>
#include <vector>

#include "shell/companysel.h"
#include "shell/resources_qt.h"

class QTreeWidget;

class CCompanySelDlg : public CResourceDialog {
  Q_OBJECT

 public:
  CCompanySelDlg(const std::vector<CompanyEntry>& companies, QWidget* parent = nullptr);

  QTreeWidget* list() const { return list_; }
  // The row chosen when the dialog closed with OK; -1 for none.
  int chosen() const { return chosen_; }

 protected:
  void OnCommand(int id) override;

 private:
  QTreeWidget* list_ = nullptr;
  int chosen_ = -1;
};

// Shows CCompanySelDlg over the main window for the company choice.
class QtCompanyChooser : public CompanyChooser {
 public:
  explicit QtCompanyChooser(QWidget* owner = nullptr) : owner_(owner) {}
  int choose(const std::vector<CompanyEntry>& companies) override;
  void setOwner(QWidget* owner) { owner_ = owner; }

 private:
  QPointer<QWidget> owner_;
};
