// The "File Information" dialog of a form's current record (Tab or Ctrl+I
// in browse). It only shows.
#pragma once

#include <functional>

#include "forms/recinfo.h"
#include "shell/resources_qt.h"

class CDataForm;

constexpr int kRecInfoDialog = 28438;
constexpr int kStringCreatedBy = 28464;

// The table of the form's active grid, or null (the form's own table). The
// grids of the forms fill it.
using RecInfoGridTableHook = std::function<DATA4*(CDataForm& form)>;
void SetRecInfoGridTableHook(RecInfoGridTableHook hook);

class CRecInfoDlg : public CResourceDialog {
  Q_OBJECT

 public:
  explicit CRecInfoDlg(CDataForm* form);
  const RecInfoContent& Content() const { return content_; }

 protected:
  void OnCommand(int id) override;

 private:
  void Fill();
  CDataForm* form_;
  RecInfoContent content_;
};
