// Payment and collection methods: the "ZP" or "ZR" records of ISRUN in a
// grid, each naming the bank or account its payments go through.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"

class CRunAxForm : public CDataForm {
  Q_OBJECT

 public:
  // type "ZP" payment methods, "ZR" collection methods.
  explicit CRunAxForm(const char* type, QWidget* parent = nullptr);
  bool InitialUpdate();
  const std::string& Type() const { return type_; }
  // The code the last edit started on.
  std::string remembered;

  static const CallbackEntry kCallbacks[];

 private:
  std::string type_;
};

class CRunAxFrame : public CModuleFrame {
  Q_OBJECT

 public:
  // command 45375 collection methods, else payment methods.
  explicit CRunAxFrame(unsigned command, QWidget* parent = nullptr);
  CRunAxForm* MethodForm() const { return form_; }

 private:
  CRunAxForm* form_ = nullptr;
};
