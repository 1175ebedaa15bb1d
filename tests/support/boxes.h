// Message boxes and lock waits answered by a test: every box's number is
// noted (and the icon and text of the last box of each number), a box with
// a scripted answer gets it, any other its default button; a lock wait
// gives up at once.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/messages.h"
#include "data/recordlock.h"

namespace qvtest {

class ScriptedBoxes : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& r) override;
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> numbers;
  std::map<int, int> iconOf;
  std::map<int, std::string> textOf;  // code page 874
  std::map<int, int> answers;
};

class NoLockWait : public LockWaitPresenter {
 public:
  void open(void*, const char*, long) override {}
  void nextAttempt(int) override {}
  bool isCancelled() override { return true; }
  void close() override {}
  void beep() override {}
  void pause(int) override {}
};

}  // namespace qvtest
