// The program as a user starts it: the built qvmain run as a process of its
// own on an installation, driven by its "--keys" switch (the login typed,
// menu entries chosen), on the offscreen platform.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/xbase.h"
#include "support/installation.h"
#include "support/tempdir.h"

namespace {

constexpr int kCommandExit = 57665;

// The supervisor's record as the program left it: his last session's end.
std::string LastExitDate(const std::string& secure) {
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  std::string date = "missing";
  if (DATA4* users = d4open(&cb, (secure + "/SCUSER").c_str())) {
    for (int rc = d4top(users); rc == 0 && !d4eof(users); rc = d4skip(users, 1)) {
      const std::string id(f4ptr(d4field(users, "RECCOD")), 8);
      if (f4ptr(d4field(users, "RECTYP"))[0] == 'U' && id == "ADMIN   ")
        date.assign(f4ptr(d4field(users, "LASUSEDAT")), 8);
    }
    d4close(users);
  }
  code4initUndo(&cb);
  return date;
}

// Exit ends the program, also with the help open beside the main window
// (a window of its own that kept the program running before).
TEST(ProgramProcesses, ExitEndsTheProgramWithTheHelpOpen) {
  qvtest::Installation install(true);
  ASSERT_TRUE(install.ok());
  namespace fs = std::filesystem;
  const std::string program = install.program();
  fs::copy_file(QV_QVMAIN, program + "/qvmain");
  fs::copy_file(QV_LNGPACK_DIR "/LNGPACK.rcc", program + "/LNGPACK.rcc");
  ASSERT_EQ(LastExitDate(install.secure()), "        ");
  const std::string keys = program + "/keys.txt";
  {
    std::ofstream out(keys);
    out << "type ADMIN\nkey Tab\ntype " << qvtest::Installation::kPassword << "\nkey Return\n"
        << "wait CDataDlg\nkey Return\n"  // the working date (its entry) as it stands
        << "key F1\n"      // the help's home page
        << "command " << kCommandExit << "\n";
  }
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  run.setProcessEnvironment(environment);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(QString::fromStdString(program + "/qvmain"),
            {QString::fromStdString("-d" + install.data()), QStringLiteral("--keys"), QString::fromStdString(keys)});
  ASSERT_TRUE(run.waitForStarted(30000));
  const bool ended = run.waitForFinished(120000);
  if (!ended) {
    run.kill();
    run.waitForFinished(10000);
  }
  EXPECT_TRUE(ended) << "the program still runs after Exit: " << run.readAll().toStdString();
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0);
  // The session went through the login to its end: the user's exit is stamped.
  EXPECT_NE(LastExitDate(install.secure()), "        ");
}

}  // namespace
