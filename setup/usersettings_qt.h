// Two settings of the running program, each a window that lasts as long as
// its sub-screen: the report output name that replaces every report's file
// name (53626), and the menu and data font sizes with their Apply buttons
// for the user, his group or everyone (45546).
#pragma once

#include "forms/moduleframe_qt.h"

constexpr int kCmdSetReportName = 53626;
constexpr int kCmdWorkingDateMenu = 45531;
constexpr int kCmdAdjustFonts = 45546;

class CSettxtForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CSettxtForm(QWidget* parent = nullptr);
  bool InitialUpdate();

 private:
  void RunScreen();
};

class CSettxtFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CSettxtFrame(QWidget* parent = nullptr);
  CSettxtForm* NameForm() const { return form_; }

 private:
  CSettxtForm* form_ = nullptr;
};

class CSkinForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CSkinForm(QWidget* parent = nullptr);
  bool InitialUpdate();

  // The buttons of the sub-screen.
  void RestoreDefault();
  void ApplyOnlyMe();
  // The users of the logged-in user's group (group true) or all users whose
  // digits are not set yet; level 5 or 9, or a supervisor's authorisation.
  void ApplyToUsers(bool group);

 protected:
  bool OnOtherCommand(int command) override;

 private:
  void RunScreen();
  // The two choices of the screen made the program's, its fonts made again.
  bool TakeChoices(int* menu, int* data);
};

class CSkinFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CSkinFrame(QWidget* parent = nullptr);
  CSkinForm* FontForm() const { return form_; }

 private:
  CSkinForm* form_ = nullptr;
};

// The working date: asked at start-up, on Shift+F3 and from the menu; a
// date outside the periods is refused (71 too until a date was accepted).
class CIswrkdatForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIswrkdatForm(QWidget* parent = nullptr);
  bool InitialUpdate();

  static const CallbackEntry kCallbacks[];

 private:
  void RunScreen();
};

// Only the sub-screen is seen: the window itself is 30 by 30 pixels,
// without a frame, in the middle of the area.
class CIswrkdatFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIswrkdatFrame(QWidget* parent = nullptr);
  CIswrkdatForm* DateForm() const { return form_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CIswrkdatForm* form_ = nullptr;
};

void RegisterUserSettingFrames();
