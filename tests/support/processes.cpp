/*
 * Children are held on a blocking pipe read and let go by a byte written to that pipe, so the test
 * decides when they run on; their exit codes carry the verdict back.
 */
#include "support/processes.h"

namespace qvtest {

void ReleaseAndWait(int go[2], const std::vector<pid_t>& children) {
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

RecordHolder::RecordHolder(const std::string& file, long rec) {
  int locked[2];
  EXPECT_EQ(pipe(locked), 0);
  EXPECT_EQ(pipe(release_), 0);
  pid_ = fork();
  if (pid_ == 0) {
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.lockAttempts = 1;
    DATA4* d = d4open(&cb, file.c_str());
    char ok = d != nullptr && d4lock(d, rec) == 0 ? 'y' : 'n';
    ssize_t w = write(locked[1], &ok, 1);
    char go;
    ssize_t r = read(release_[0], &go, 1);
    _exit(ok == 'y' && w == 1 && r >= 0 ? 0 : 1);
  }
  // Blocks until the child has tried the lock, so the record is held by the time the constructor
  // returns.
  char ok = 0;
  EXPECT_EQ(read(locked[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y') << file;
  close(locked[0]);
  close(locked[1]);
}

void RecordHolder::letGo() {
  // pid_ is -1 after the first release, so the destructor's call after an explicit one does
  // nothing.
  if (pid_ <= 0) return;
  char go = 'g';
  EXPECT_EQ(write(release_[1], &go, 1), 1);
  int status = 0;
  EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(release_[0]);
  close(release_[1]);
  pid_ = -1;
}

}  // namespace qvtest
