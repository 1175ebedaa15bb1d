// The template editor's search (28435) and replace (28436) dialogs. Both
// stay open beside the editor; the replace dialog keeps clear of a match.
#pragma once

#include <string>

#include "shell/resources_qt.h"

class QComboBox;
class QRadioButton;
class CMdiRwtEdView;

class CRwtFindDlg : public CResourceDialog {
  Q_OBJECT
 public:
  CRwtFindDlg(CMdiRwtEdView* view, const std::string& word);
  QComboBox* WordBox() const;
  QRadioButton* Up() const;
  QRadioButton* Down() const;
  // "&Find Next": true when found (the dialog then closes).
  bool FindNext();

 protected:
  void OnCommand(int id) override;

 private:
  CMdiRwtEdView* m_pView;
};

class CRwtReplaceDlg : public CResourceDialog {
  Q_OBJECT
 public:
  CRwtReplaceDlg(CMdiRwtEdView* view, const std::string& word);
  QComboBox* FindBox() const;
  QComboBox* ReplaceBox() const;
  QRadioButton* Up() const;
  QRadioButton* Down() const;
  QRadioButton* Selection() const;
  QRadioButton* WholeFile() const;
  bool FindNext();
  void Replace();
  int ReplaceAll();
  void FillBoxes();

 protected:
  void OnCommand(int id) override;

 private:
  std::string findWord() const;
  std::string replaceWord() const;
  CMdiRwtEdView* m_pView;
};

// The words of the history in a box, its edit text kept.
void FillHistoryBox(QComboBox* box, const std::vector<std::string>& words, bool keepText);
