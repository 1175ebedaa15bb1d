// The company settings: eight menu commands open one settings form on the
// one ISINFO record, each on the screen of its group of settings.
#pragma once

#include "forms/moduleframe_qt.h"

// The six one-character switches of ISINFO's SWITCHES shown as check boxes
// through fields of ISFLD: position (0-based) and field.
struct SwitchSlot {
  int position;
  const char* field;
};
extern const SwitchSlot kCompanySwitches[6];

class CIssetForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIssetForm(unsigned command, QWidget* parent = nullptr);

  // Opens the tables and loads the command's screen; false when the frame
  // must close.
  bool InitialUpdate();
  int BeforeEdit() override;
  int OnEdit() override;
  void OnEsc() override;

  unsigned Command() const { return command_; }
  // The screen and dialog template of a command; null for another command.
  static const char* ScreenOf(unsigned command);
  static int LayoutOf(unsigned command);

  static const CallbackEntry kCallbacks[];
  // The posting-books screen's table.
  static const CallbackEntry kBookCallbacks[];

 private:
  void CopySwitchesIn();
  void CopySwitchesOut();

  unsigned command_;
  char rememberedLink_ = ' ';
};

class CIssetFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIssetFrame(unsigned command, QWidget* parent = nullptr);
  CIssetForm* SettingsForm() const { return form_; }

 private:
  CIssetForm* form_ = nullptr;
};

#define QV_ISSET_FRAME(N, COMMAND)                                                 \
  class CIsset##N##Frame : public CIssetFrame {                                    \
   public:                                                                          \
    explicit CIsset##N##Frame(QWidget* parent = nullptr) : CIssetFrame(COMMAND, parent) {} \
  };
QV_ISSET_FRAME(1, 45377)
QV_ISSET_FRAME(2, 45378)
QV_ISSET_FRAME(3, 45394)
QV_ISSET_FRAME(4, 45374)
QV_ISSET_FRAME(5, 45372)
QV_ISSET_FRAME(6, 45376)
QV_ISSET_FRAME(7, 45382)
QV_ISSET_FRAME(8, 45381)
// The link accounts and the posting books: the same form on the one
// company record, with the screens of their commands.
#undef QV_ISSET_FRAME
class CLinkAccFrame : public CIssetFrame {
 public:
  explicit CLinkAccFrame(QWidget* parent = nullptr) : CIssetFrame(45383, parent) {}
};
class CLinkGLFrame : public CIssetFrame {
 public:
  explicit CLinkGLFrame(QWidget* parent = nullptr) : CIssetFrame(45388, parent) {}
};

// The set-up windows on their menu commands.
void RegisterSetupFrames();
