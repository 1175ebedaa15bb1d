/*
 * Drives printing through child processes: short lpstat runs answer the queue queries, while one
 * lp process takes a job's bytes on its standard input. The hooks start, write and finish share
 * g_job, so a job must go through them in that order, and one job at a time can be open. Each call
 * blocks its caller until the process responds or a wait expires.
 */
#include "report/rwtspool_qt.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <memory>

#include "report/rwtprnsetup.h"

namespace {

constexpr int kWaitMs = 30000;

// Returns an empty string when the program cannot start, crashes or overruns the wait. The exit
// code is not checked, so output printed before a nonzero exit still comes back.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForFinished(kWaitMs) || p.exitStatus() != QProcess::NormalExit) return {};
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

std::unique_ptr<QProcess> g_job;

std::string processError(QProcess& p) {
  QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  if (err.isEmpty()) err = p.errorString();
  return err.toStdString();
}

}  // namespace

SpoolerHooks ProcessSpoolerHooks() {
  SpoolerHooks h;
  h.defaultQueue = [] {
    // "system default destination: NAME"
    QString out = run("lpstat", {"-d"});
    int colon = out.indexOf(':');
    // "system default destination: office" yields "office"; any other reply yields an empty name.
    if (colon < 0 || !out.startsWith("system default destination")) return std::string();
    return out.mid(colon + 1).trimmed().toStdString();
  };
  h.queues = [] {
    std::vector<std::string> names;
    for (const QString& line : run("lpstat", {"-e"}).split('\n', Qt::SkipEmptyParts))
      names.push_back(line.trimmed().toStdString());
    return names;
  };
  h.start = [](const std::string& queue, const std::string& title, std::string* error) {
    g_job = std::make_unique<QProcess>();
    // Only standard output is discarded; standard error stays readable because finish takes its
    // failure text from there.
    g_job->setStandardOutputFile(QProcess::nullDevice());
    g_job->start("lp", {"-d", QString::fromStdString(queue), "-o", "raw", "-t", QString::fromLocal8Bit(title.c_str())});
    if (!g_job->waitForStarted(kWaitMs)) {
      *error = g_job->errorString().toStdString();
      g_job.reset();
      return false;
    }
    return true;
  };
  h.write = [](const char* bytes, size_t length) {
    if (!g_job || g_job->state() != QProcess::Running) return false;
    if (g_job->write(bytes, static_cast<qint64>(length)) != static_cast<qint64>(length)) return false;
    // QProcess::write only buffers, so the loop pushes the data out to lp before reporting
    // success.
    while (g_job->bytesToWrite() > 0)
      if (!g_job->waitForBytesWritten(kWaitMs)) return false;
    return true;
  };
  h.finish = [](std::string* error) {
    if (!g_job) {
      *error = "no job";
      return false;
    }
    // Closing the channel gives lp its end of input; without it lp would keep reading and the wait
    // below would expire.
    g_job->closeWriteChannel();
    bool ok = g_job->waitForFinished(kWaitMs) && g_job->exitStatus() == QProcess::NormalExit && g_job->exitCode() == 0;
    if (!ok) {
      *error = processError(*g_job);
      if (error->empty()) *error = "lp exit " + std::to_string(g_job->exitCode());
    }
    g_job.reset();
    return ok;
  };
  h.runProgram = [](const std::vector<std::string>& arguments) {
    if (arguments.empty()) return 0;
    QStringList args;
    for (size_t i = 1; i < arguments.size(); ++i) args << QString::fromLocal8Bit(arguments[i].c_str());
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QString::fromLocal8Bit(arguments[0].c_str()), args);
    if (!p.waitForStarted(kWaitMs)) return p.error() == QProcess::FailedToStart ? ENOENT : EIO;
    // Waits without a limit, and ignores the exit code: 0 means that the program was started, not
    // that it succeeded.
    p.waitForFinished(-1);
    return 0;
  };
  return h;
}

void InstallProcessSpooler() { SetSpoolerHooks(ProcessSpoolerHooks()); }
