// Child processes of a test that start together on a pipe and must all end
// well.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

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
inline void ReleaseAndWait(int go[2], const std::vector<pid_t>& children) {
  close(go[0]);
  const std::vector<char> bytes(children.size(), 'g');
  ASSERT_EQ(write(go[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace qvtest
