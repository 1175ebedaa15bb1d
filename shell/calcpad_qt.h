// The link between the program and its calculator, the separate program
// "calcpad". The program listens on a local socket named after the user and
// the program folder and starts the calculator with that name as an
// argument; the calculator sends each result as one line of text, which the
// program hands to the main frame to type into the last edit field. When the
// program ends it tells the calculators connected to it, which then close.
//
// The text travels as the calculator shows it ("-0.5", "12.05"): sign and
// decimals arrive unchanged. Lines that are not such a number are dropped,
// and only processes of the same user are heard.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

// The socket for a program folder: "qvcalc-<user id>-<hash of the folder>"
// in the user's runtime folder (XDG_RUNTIME_DIR), else in the temporary one.
QString CalculatorServerName(const QString& programFolder);

// The calculator program: "calcpad" (name in any case) in the program
// folder, else beside the running program; empty when neither has it.
QString FindCalculatorProgram(const QString& programFolder);

// The program's end of the link.
class CCalculatorServer : public QObject {
  Q_OBJECT

 public:
  using ResultHandler = std::function<void(const std::string& text)>;

  explicit CCalculatorServer(QObject* parent = nullptr);
  ~CCalculatorServer() override;  // Close()

  // Listens under the folder's name. A socket of that name left by a program
  // that ended is replaced; one that a running program of the same user and
  // folder holds is left to it and this process adds its id to the name.
  // false when no socket can be made.
  bool Listen(const QString& programFolder);
  bool IsListening() const { return fd_ >= 0; }
  // The name the calculator is given; empty before Listen.
  QString ServerName() const { return path_; }
  int ClientCount() const { return static_cast<int>(clients_.size()); }

  // Who receives the results (the main frame); none: they are dropped.
  void SetResultHandler(ResultHandler handler) { handler_ = std::move(handler); }

  // Starts the calculator program for this link (command 53622): the
  // program found by FindCalculatorProgram for the listening folder, with
  // the argument list "--server" and ServerName(), no shell. false when not
  // listening, or the program is missing or did not start.
  bool StartCalculator();

  // Tells every connected calculator that the program ends, then closes the
  // connections and the socket, whose file is removed.
  void Close();

 private:
  struct Client;
  void acceptClients();
  void readClient(Client* client);
  void dropClient(Client* client);

  int fd_ = -1;
  QString path_;
  QString programFolder_;
  unsigned long long inode_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  std::vector<std::unique_ptr<Client>> clients_;
  ResultHandler handler_;
};

// The program's one link, for the main frame: it listens at start-up
// (CalculatorLink().Listen(program folder)), sets the result handler, and
// closes it at exit.
CCalculatorServer& CalculatorLink();
// Command 53622: CalculatorLink().StartCalculator().
bool StartCalculator();

// The calculator's end of the link.
class CCalculatorClient : public QObject {
  Q_OBJECT

 public:
  explicit CCalculatorClient(const QString& serverName, QObject* parent = nullptr);
  ~CCalculatorClient() override;

  // false when no program listens under the name.
  bool Connect();
  bool IsConnected() const { return fd_ >= 0; }
  // Sends one result, connecting first when the link is down (the program
  // was started again). false when the program cannot be reached.
  bool Send(const std::string& text);

 signals:
  // The program announced that it ends.
  void programExited();

 private:
  void readServer();
  void closeLink();
  bool writeLine(const std::string& line);

  QString serverName_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::string buffer_;
};
