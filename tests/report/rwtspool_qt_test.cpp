// A report printed through the program's printer path to a print queue of a
// scheduler of the test's own: a private configuration folder, a raw queue
// whose device writes the job's bytes to a file. The file must hold exactly
// the composed bytes.
#include "report/rwtspool_qt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <fstream>

#include "data/company_fixture.h"
#include "report/rwtprinter.h"
#include "report/rwtprnsetup.h"
#include "report/rwtreport.h"
#include "support/qt_app.h"

namespace {

// Runs a cupsd under one folder and points CUPS clients at it through CUPS_SERVER, so the printer
// code under test meets the queues made here and not the machine's own. A test calls start, then
// addRawQueue and setDefault, prints, waits in idle and reads the file named by output. lpadmin
// and lpstat inherit the variable from this process, so a successful start has to come first.
class PrivateCups {
 public:
  explicit PrivateCups(const std::string& root) : root_(QString::fromStdString(root)) {}
  // cupsd gets a terminate request and five seconds before it is killed. A null savedServer_
  // stands for a variable that was not set, which is why it is removed again and not left behind
  // with an empty value.
  ~PrivateCups() {
    if (cupsd_.state() != QProcess::NotRunning) {
      cupsd_.terminate();
      if (!cupsd_.waitForFinished(5000)) cupsd_.kill();
      cupsd_.waitForFinished(2000);
    }
    if (!savedServer_.isNull()) qputenv("CUPS_SERVER", savedServer_);
    else qunsetenv("CUPS_SERVER");
  }

  static QString scheduler() {
    return QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin", "/usr/local/sbin"});
  }

  // Starts the scheduler; false with why when it does not come up.
  bool start(std::string* why) {
    QDir dir(root_);
    for (const char* sub : {"spool", "cache", "state", "log", "tmp", "ppd", "bin/backend", "out"}) dir.mkpath(sub);
    // ServerBin is redirected to this bin folder, so CUPS looks here for filters and helper
    // daemons as well. The links lend it the installed ones, while the backend folder stays the
    // test's own.
    QFile::link("/usr/lib/cups/filter", root_ + "/bin/filter");
    QFile::link("/usr/lib/cups/daemon", root_ + "/bin/daemon");
    // Qt's permission digits are hexadecimal, and 0x7777 lets everyone read, write and enter.
    // cupsd may run a backend under another account, which must still be able to create its file
    // in out.
    QFile::setPermissions(root_ + "/tmp", QFileDevice::Permissions(0x7777));
    QFile::setPermissions(root_ + "/out", QFileDevice::Permissions(0x7777));
    write("cupsd.conf", "Listen " + socket() + "\nLogLevel warn\nErrorLog " + root_ + "/log/error_log\n"
                        "WebInterface No\nBrowsing No\n<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                        "<Policy default>\n <Limit All>\n  Order allow,deny\n  Allow all\n </Limit>\n</Policy>\n");
    write("cups-files.conf", "ServerRoot " + root_ + "\nServerBin " + root_ + "/bin\nRequestRoot " + root_ +
                                 "/spool\nCacheDir " + root_ + "/cache\nStateDir " + root_ + "/state\nTempDir " +
                                 root_ + "/tmp\nErrorLog " + root_ + "/log/error_log\nAccessLog " + root_ +
                                 "/log/access_log\nPageLog " + root_ + "/log/page_log\n");
    // The device: the job's bytes into the file its address names.
    write("bin/backend/capture",
          "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
          "out=\"${DEVICE_URI#capture:}\"\nif [ $# -ge 6 ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n");
    // Owner may write, everyone may read and execute; CUPS refuses a backend that others can write
    // to. For a job the script cuts the scheme off, so capture:/r/out/thai.prn becomes
    // /r/out/thai.prn, and it appends, so several jobs to one queue add up in one file.
    QFile::setPermissions(root_ + "/bin/backend/capture", QFileDevice::Permissions(0x7555));
    savedServer_ = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", socket().toLocal8Bit());
    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    // With -f cupsd stays in the foreground. Otherwise it would detach, and cupsd_ would no longer
    // hold the process that the destructor has to stop.
    cupsd_.start(scheduler(), {"-f", "-c", root_ + "/cupsd.conf", "-s", root_ + "/cups-files.conf"});
    if (!cupsd_.waitForStarted(5000)) {
      *why = "cupsd does not start: " + cupsd_.errorString().toStdString();
      return false;
    }
    // A started process is not yet a listening one. The socket file is polled every 50 ms for up
    // to ten seconds, so that the first lpadmin call does not come too early.
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(socket()) && t.elapsed() < 10000) QThread::msleep(50);
    if (!QFile::exists(socket())) {
      *why = "cupsd did not listen: " + QString::fromLocal8Bit(cupsd_.readAll()).toStdString();
      return false;
    }
    return true;
  }

  // A raw queue whose device writes to out/<name>.prn.
  bool addRawQueue(const QString& name) {
    QProcess p;
    // Placed after -p, the -E option enables the queue and makes it accept jobs; before -p it
    // would ask for encryption instead.
    p.start("lpadmin", {"-p", name, "-E", "-v", "capture:" + output(name), "-m", "raw"});
    return p.waitForFinished(10000) && p.exitCode() == 0;
  }
  bool setDefault(const QString& name) {
    QProcess p;
    p.start("lpadmin", {"-d", name});
    return p.waitForFinished(10000) && p.exitCode() == 0;
  }
  QString output(const QString& name) const { return root_ + "/out/" + name + ".prn"; }
  // Waits until no job is left.
  bool idle() {
    // lpstat -o lists the jobs not yet finished, so blank output means the backend has written its
    // last byte. Polling ends after 20 seconds with false.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      QProcess p;
      p.start("lpstat", {"-o"});
      p.waitForFinished(5000);
      if (p.readAllStandardOutput().trimmed().isEmpty()) return true;
      QThread::msleep(100);
    }
    return false;
  }

 private:
  QString socket() const { return root_ + "/cups.sock"; }
  void write(const QString& name, const QString& text) {
    QFile f(root_ + "/" + name);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toLocal8Bit());
  }

  QString root_;
  QProcess cupsd_;
  QByteArray savedServer_;
};

class CupsPrinting : public qvtest::CompanyFixture {
 protected:
  void SetUp() override {
    qvtest::app();
    qvtest::CompanyFixture::SetUp();
    ResetPrinterSelection();
    ResetPrinterCodeTable();
    SetLineDrawing(true);
    ParsePrinterInitCodes("");
  }
  void TearDown() override {
    SetReportPrinterHooks({});
    SetSpoolerHooks({});
    ResetPrinterSelection();
    SetPrinterType(0);
    qvtest::CompanyFixture::TearDown();
  }
};

TEST_F(CupsPrinting, ReportReachesTheQueueByteForByte) {
  if (PrivateCups::scheduler().isEmpty()) {
    if (qgetenv("CI") == "true") FAIL() << "CUPS is not installed (scripts/setup.sh installs it)";
    GTEST_SKIP() << "CUPS cannot be installed here: no cupsd";
  }
  // Declared before cups, so it is destroyed after it: the scheduler stops while its folder object
  // still exists.
  qvtest::TempDir root;
  PrivateCups cups(root.path());
  std::string why;
  ASSERT_TRUE(cups.start(&why)) << why;
  ASSERT_TRUE(cups.addRawQueue("thai"));
  ASSERT_TRUE(cups.setDefault("thai"));

  // The hooks go in once CUPS_SERVER names the private scheduler, so the list below holds its one
  // queue followed by "file".
  InstallProcessSpooler();
  InstallReportPrinterHooks();
  std::vector<std::string> printers = AvailablePrinters();
  EXPECT_EQ(printers, (std::vector<std::string>{"thai", "file"}));
  char name[64];
  int size = sizeof name;
  ASSERT_EQ(GetDefaultPrinterName(name, &size), 1);
  EXPECT_STREQ(name, "thai");

  // The default queue, raw three-level printing.
  appendRecord(program + "/SECURE/SCPRN.DBF", {{"PRNNUM", "1"}, {"PRNNAM", "Dot matrix"}, {"PRNLEV", "3"},
                                               {"SPACE_H", "19"}, {"SPACE_M", "19"}, {"SPACE_L", "7"},
                                               {"RESERVE1", "0"}, {"ESCSEQ", "\\27\\64"}});
  writeCompany();
  SelectReportPrinter("1", true);
  std::vector<RwtPathVariable> vars = {{"DATA_PATH", data()}};
  CRwtReport r(&db, nullptr, nullptr, nullptr);
  ASSERT_EQ(r.LoadTemplateText("[print options]\nOutput=Printer\nLines=0\nTop=0\n[master file]\nFile=ISINFO\n"
                               "System=DATA_PATH\n[report frame]\nTi:\xA1\xD4\xE8\xA7 x\n[end frame]\n",
                               (data() + "/T.RWT").c_str(), vars),
            0);
  EXPECT_EQ(r.Run(), 0);
  // Run hands the job over and the backend writes later, so the file is complete only when the
  // queue is empty.
  ASSERT_TRUE(cups.idle());
  QFile out(cups.output("thai"));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  QByteArray got = out.readAll();
  // ESCSEQ \27\64 is decimal for ESC @. The line then prints in three passes, each ended by a
  // carriage return and ESC J with SPACE_H 19 (0x13), SPACE_M 19 and SPACE_L 7. The two Thai marks
  // D4 E8 merge into 0x84 on the upper pass and leave the base pass, which is padded by two blanks
  // so that x stays in column 6.
  const std::string expected = std::string("\x1b@") + "\x84     \r\x1bJ\x13" + "\xA1\xA7   x\r\x1bJ\x13" +
                               "      \r\x1bJ\x07";
  EXPECT_EQ(got.toStdString(), expected);

  // A queue that is gone: the run stops with a message naming the printer.
  QProcess remove;
  remove.start("lpadmin", {"-x", "thai"});
  ASSERT_TRUE(remove.waitForFinished(10000));
  CloseSpoolerConnection();
  SelectReportPrinter("1", true);
  // Cleared after the printer is selected again, so a box found at the end comes from the second
  // report.
  messages.boxes.clear();
  CRwtReport again(&db, nullptr, nullptr, nullptr);
  ASSERT_EQ(again.LoadTemplateText("[print options]\nOutput=Printer\nLines=0\nTop=0\n[master file]\nFile=ISINFO\n"
                                   "System=DATA_PATH\n[report frame]\nTi:x\n[end frame]\n",
                                   (data() + "/T.RWT").c_str(), vars),
            0);
  EXPECT_NE(again.Run(), 0);
  ASSERT_FALSE(messages.boxes.empty());
}

}  // namespace
