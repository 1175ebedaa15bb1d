// Child processes of a test that start together on a pipe and must all end
// well.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace qvtest {

// Releases the children waiting to read go[0], then waits for each one and
// expects it to have exited with 0.
inline void ReleaseAndWait(int go[2], const std::vector<pid_t>& children) {
  close(go[0]);
  ASSERT_EQ(write(go[1], "go", 2), 2);
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace qvtest
