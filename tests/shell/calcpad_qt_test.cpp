// The link with the calculator program: both ends in one process, and the
// start of the program with its argument list.
#include "shell/calcpad_qt.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "support/qt_app.h"
#include "support/tempdir.h"

namespace {

class CalcpadLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::app();
    folder = QString::fromStdString(dir.path());
    ASSERT_TRUE(server.Listen(folder));
    server.SetResultHandler([this](const std::string& text) { received.push_back(text); });
  }

  bool waitForResults(size_t n) {
    return QTest::qWaitFor([&] { return received.size() >= n; }, 10000);
  }

  // A raw connection, for what the calculator would never send.
  int rawConnect() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(server.ServerName());
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  qvtest::TempDir dir;
  QString folder;
  CCalculatorServer server;
  std::vector<std::string> received;
};

TEST_F(CalcpadLinkTest, ResultsArriveAsSent) {
  EXPECT_TRUE(server.IsListening());
  EXPECT_EQ(server.ServerName(), CalculatorServerName(folder));
  EXPECT_TRUE(server.ServerName().contains(QString::number(::getuid())));
  EXPECT_TRUE(QFileInfo(server.ServerName()).exists());

  CCalculatorClient client(server.ServerName());
  ASSERT_TRUE(client.Connect());
  // A value between -1 and 0 keeps its sign; decimals keep their zeros.
  for (const char* text : {"-0.5", "12.05", "3.00", "0", "-1234567.891"}) ASSERT_TRUE(client.Send(text));
  ASSERT_TRUE(waitForResults(5));
  EXPECT_EQ(received, (std::vector<std::string>{"-0.5", "12.05", "3.00", "0", "-1234567.891"}));
  EXPECT_EQ(server.ClientCount(), 1);
}

TEST_F(CalcpadLinkTest, OnlyNumberLinesAreTyped) {
  const int fd = rawConnect();
  // Split across writes, several in one write, CR LF, and garbage between.
  const std::vector<std::string> writes = {"-0.", "25\n12abc\n\n-\n.5\n1.\n1e5\n+3\n",
                                           "7\r\n0.000000000000000000001\n42\n"};
  for (const std::string& w : writes) {
    ASSERT_EQ(::send(fd, w.data(), w.size(), MSG_NOSIGNAL), static_cast<ssize_t>(w.size()));
    QTest::qWait(20);
  }
  ASSERT_TRUE(waitForResults(3));
  EXPECT_EQ(received, (std::vector<std::string>{"-0.25", "7", "42"}));

  // A line longer than any number ends the connection.
  const std::string flood(1000, '1');
  ::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.ClientCount() == 0; }, 10000));
  ::close(fd);
  EXPECT_EQ(received.size(), 3u);
}

TEST_F(CalcpadLinkTest, ProgramExitReachesTheCalculator) {
  CCalculatorClient client(server.ServerName());
  QSignalSpy exited(&client, &CCalculatorClient::programExited);
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.ClientCount() == 1; }, 10000));
  const QString name = server.ServerName();
  server.Close();
  EXPECT_FALSE(server.IsListening());
  EXPECT_FALSE(QFileInfo::exists(name));
  ASSERT_TRUE(exited.wait(10000));
  EXPECT_FALSE(client.IsConnected());
  EXPECT_FALSE(client.Send("1"));

  // The program started again: the calculator finds it at its next result.
  ASSERT_TRUE(server.Listen(folder));
  EXPECT_EQ(server.ServerName(), name);
  EXPECT_TRUE(client.Send("2.5"));
  ASSERT_TRUE(waitForResults(1));
  EXPECT_EQ(received.back(), "2.5");
}

TEST_F(CalcpadLinkTest, NamesPerFolderAndProgram) {
  // A second program of the same folder takes its own name while the first
  // runs; another folder has another name.
  CCalculatorServer second;
  ASSERT_TRUE(second.Listen(folder));
  EXPECT_EQ(second.ServerName(), server.ServerName() + "-" + QString::number(QCoreApplication::applicationPid()));
  qvtest::TempDir other;
  EXPECT_NE(CalculatorServerName(QString::fromStdString(other.path())), server.ServerName());
  EXPECT_EQ(CalculatorServerName(folder + "/"), server.ServerName());

  // A socket file left by a program that ended is taken over.
  const QString name = server.ServerName();
  second.Close();
  server.Close();
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = QFile::encodeName(name);
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(stale);  // bound, never listened: nobody answers
  ASSERT_TRUE(QFileInfo::exists(name));
  ASSERT_TRUE(server.Listen(folder));
  EXPECT_EQ(server.ServerName(), name);
  CCalculatorClient client(name);
  EXPECT_TRUE(client.Send("-0.5"));
  ASSERT_TRUE(waitForResults(1));
}

TEST_F(CalcpadLinkTest, StartsTheProgramWithItsArguments) {
  // A folder without the program does not offer one.
  EXPECT_FALSE(FindCalculatorProgram(folder).startsWith(folder));
  // A stand-in program (name in capitals) that writes down its arguments;
  // a folder name with blanks and a quote stays one argument.
  qvtest::TempDir program_dir;
  const QString program_folder = QString::fromStdString(program_dir.path()) + "/my \"QV\" folder";
  ASSERT_TRUE(QDir().mkpath(program_folder));
  const QString program = program_folder + "/CALCPAD";
  QFile script(program);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n");
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(FindCalculatorProgram(program_folder), program);

  CCalculatorServer link;
  ASSERT_TRUE(link.Listen(program_folder));
  ASSERT_TRUE(link.StartCalculator());
  const QString expected = "--server\n" + link.ServerName() + "\n";
  QString written;
  static_cast<void>(QTest::qWaitFor(
      [&] {
        QFile args(program + ".args");
        if (args.open(QIODevice::ReadOnly)) written = QString::fromUtf8(args.readAll());
        return written == expected;
      },
      10000));
  EXPECT_EQ(written, expected);

  link.Close();
  EXPECT_FALSE(link.StartCalculator());  // not listening
}

}  // namespace
