// The code tables (ISTAB): one grid form per type, opened by the type's
// menu command; the change of a code through every table that holds it;
// the location-group check when the location list closes; the printed list.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"

struct CodeTypeInfo;

// Asked before a unit's ratio changes from one above zero to another.
constexpr int kMsgRatioQuestion = 672;
struct RwtCallback;

class CIstabForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIstabForm(unsigned command, QWidget* parent = nullptr);
  bool InitialUpdate();
  int CanClose() override;
  void OnPrintCommand(int command) override;
  // Change Code: the new code in the type's sub-screen, then the cascade.
  void ChangeCode();

  const std::string& Type() const { return type_; }
  unsigned Command() const { return command_; }
  const CodeTypeInfo* Info() const { return info_; }
  // The ratio of the record whose editing began last.
  double rememberedRatio = 0;

  static const CallbackEntry kCallbacks[];
  // The printed list's own values: the form's title.
  static const RwtCallback kReportCallbacks[];

 private:
  unsigned command_;
  std::string type_;
  const CodeTypeInfo* info_ = nullptr;
  int printForm_ = 1;
};

class CIstabFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIstabFrame(unsigned command, QWidget* parent = nullptr);
  CIstabForm* TableForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 protected:
  // withChangeCode: the toolbar's Change Code button.
  CIstabFrame(unsigned command, bool withChangeCode, QWidget* parent);

 private:
  CIstabForm* form_ = nullptr;
};

// The types whose codes can be changed.
class CIstabxFrame : public CIstabFrame {
  Q_OBJECT

 public:
  explicit CIstabxFrame(unsigned command, QWidget* parent = nullptr) : CIstabFrame(command, true, parent) {}
};

// The standard texts of one group (type "51"), which document fields offer
// with F6: one grid form per group, the group the first two characters of
// the command's menu text.
class CIsmsgForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CIsmsgForm(unsigned command, QWidget* parent = nullptr);
  bool InitialUpdate();
  void OnPrintCommand(int command) override;
  // The group, two characters.
  const std::string& Group() const { return group_; }

  static const CallbackEntry kCallbacks[];
  static const RwtCallback kReportCallbacks[];

 private:
  unsigned command_;
  std::string group_;
  int printForm_ = 1;
};

class CIsmsgFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CIsmsgFrame(unsigned command, QWidget* parent = nullptr);
  CIsmsgForm* TextForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CIsmsgForm* form_ = nullptr;
};

constexpr unsigned kCmdFirstTextGroup = 45445;
constexpr unsigned kCmdLastTextGroup = 45528;

// The code-table and standard-text windows on their menu commands.
void RegisterCodeTableFrames();
