// Child processes of a test that start together on a pipe and must all end
// well.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/xbase.h"

namespace qvtest {

// Forks count children that wait on go[0] until released, then run
// body(child); what body returns is the child's exit code.
template <typename Body>
std::vector<pid_t> ForkWaiting(int go[2], int count, Body body) {
  std::vector<pid_t> children;
  for (int child = 0; child < count; ++child) {
    pid_t pid = fork();
    EXPECT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char start;
      _exit(read(go[0], &start, 1) == 1 ? body(child) : 2);
    }
    if (pid > 0) children.push_back(pid);
  }
  return children;
}

// Releases the children waiting to read go[0] (one byte each, however many
// there are), then waits for each one and expects it to have exited with 0.
void ReleaseAndWait(int go[2], const std::vector<pid_t>& children);

// Runs body in a child process killed (SIGKILL) the moment body has done
// its work, as a program stopped there: body returns what the child tells
// the test (a document number), empty when its work failed. What it told;
// empty when it did not get that far or was not killed.
template <typename Body>
std::string RunThenKill(Body body) {
  int told[2];
  if (pipe(told) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    close(told[0]);
    const std::string text = body();
    if (text.empty() || write(told[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(1);
    raise(SIGKILL);
    _exit(2);
  }
  close(told[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = read(told[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(told[0]);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the child stopped with " << WEXITSTATUS(status);
  return WIFSIGNALED(status) ? text : std::string();
}

// A second process holding record rec of the table file until let go (at
// the latest when the holder goes out of scope).
class RecordHolder {
 public:
  RecordHolder(const std::string& file, long rec);

  RecordHolder(const RecordHolder&) = delete;
  RecordHolder& operator=(const RecordHolder&) = delete;
  ~RecordHolder() { letGo(); }
  void letGo();


 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
};

}  // namespace qvtest
