// The local-socket link with the calculator program (see calcpad_qt.h).
// The socket is a Unix stream socket made here directly: the link needs
// nothing beyond it and Qt's core event notifier.
#include "shell/calcpad_qt.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

namespace {

// Notifiers may be let go from their own signal: never deleted at once.
void Release(QSocketNotifier* notifier) {
  if (!notifier) return;
  notifier->setEnabled(false);
  notifier->deleteLater();
}

constexpr char kExitLine[] = "exit";
// Longer lines than a number can be are garbage; their sender is dropped.
constexpr size_t kMaxLine = 64;
constexpr int kMaxDigits = 20;

bool MakeAddress(const QString& path, sockaddr_un* address) {
  const QByteArray name = QFile::encodeName(path);
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (name.isEmpty() || static_cast<size_t>(name.size()) >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, name.constData(), static_cast<size_t>(name.size()));
  return true;
}

int NewSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// A connected socket to path, or -1.
int ConnectTo(const QString& path) {
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return -1;
  const int fd = NewSocket();
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// "-0.5", "12", "12.05": an optional minus, digits, optionally a point and
// more digits.
bool IsNumberText(const std::string& text) {
  size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > start && i - start <= static_cast<size_t>(kMaxDigits);
  };
  if (!digits()) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

// Reads what is waiting on fd into buffer and cuts off the complete lines.
// false when the peer closed, the read failed or a line grew too long.
bool ReadLines(int fd, std::string* buffer, std::vector<std::string>* lines) {
  char chunk[512];
  bool open = true;
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      buffer->append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) open = false;
    break;
  }
  size_t end;
  while ((end = buffer->find('\n')) != std::string::npos) {
    std::string line = buffer->substr(0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
    buffer->erase(0, end + 1);
  }
  return open && buffer->size() <= kMaxLine;
}

unsigned long long Fnv1a(const QByteArray& bytes) {
  unsigned long long hash = 14695981039346656037ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

QString CalculatorServerName(const QString& programFolder) {
  QFileInfo info(programFolder);
  const QString folder = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
  const QString name = QStringLiteral("qvcalc-%1-%2")
                           .arg(static_cast<qulonglong>(::getuid()))
                           .arg(Fnv1a(folder.toUtf8()), 16, 16, QLatin1Char('0'));
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
    const QString path = QDir(runtime).filePath(name);
    sockaddr_un address;
    // Room for the process id that a second program adds.
    if (MakeAddress(path + QStringLiteral("-4294967295"), &address)) return path;
  }
  return QDir(QDir::tempPath()).filePath(name);
}

QString FindCalculatorProgram(const QString& programFolder) {
  for (const QString& folder : {programFolder, QCoreApplication::applicationDirPath()}) {
    if (folder.isEmpty()) continue;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Executable)) {
      if (entry.fileName().compare(QLatin1String("calcpad"), Qt::CaseInsensitive) == 0) {
        return entry.absoluteFilePath();
      }
    }
  }
  return {};
}

// ---------------------------------------------------------------------------
// Program side.

struct CCalculatorServer::Client {
  int fd = -1;
  QSocketNotifier* notifier = nullptr;
  std::string buffer;
};

CCalculatorServer::CCalculatorServer(QObject* parent) : QObject(parent) {}

CCalculatorServer::~CCalculatorServer() { Close(); }

bool CCalculatorServer::Listen(const QString& programFolder) {
  Close();
  const QString base = CalculatorServerName(programFolder);
  for (const QString& path : {base, base + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid())}) {
    sockaddr_un address;
    if (!MakeAddress(path, &address)) continue;
    const int probe = ConnectTo(path);
    if (probe >= 0) {
      ::close(probe);  // another program of this user and folder listens here
      continue;
    }
    ::unlink(address.sun_path);  // left by a program that ended
    const int fd = NewSocket();
    if (fd < 0) return false;
    // The socket file is the user's alone (connections of other users are
    // refused anyway).
    struct stat st;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(fd, 8) != 0 || ::stat(address.sun_path, &st) != 0) {
      ::close(fd);
      continue;
    }
    SetNonBlocking(fd);
    fd_ = fd;
    path_ = path;
    programFolder_ = programFolder;
    inode_ = st.st_ino;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptClients(); });
    return true;
  }
  return false;
}

void CCalculatorServer::acceptClients() {
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    ucred peer;
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
      ::close(fd);
      continue;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    Client* raw = client.get();
    connect(client->notifier, &QSocketNotifier::activated, this, [this, raw] { readClient(raw); });
    clients_.push_back(std::move(client));
  }
}

void CCalculatorServer::readClient(Client* client) {
  std::vector<std::string> lines;
  if (!ReadLines(client->fd, &client->buffer, &lines)) dropClient(client);
  // The handler may open a box and run events: nothing of the client is
  // used from here on.
  QPointer<CCalculatorServer> self(this);
  for (const std::string& line : lines) {
    if (!self) return;
    if (IsNumberText(line) && handler_) handler_(line);
  }
}

void CCalculatorServer::dropClient(Client* client) {
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->get() != client) continue;
    Release(client->notifier);
    ::close(client->fd);
    clients_.erase(it);
    return;
  }
}

bool CCalculatorServer::StartCalculator() {
  if (!IsListening()) return false;
  const QString program = FindCalculatorProgram(programFolder_);
  if (program.isEmpty()) return false;
  return QProcess::startDetached(program, {QStringLiteral("--server"), path_});
}

void CCalculatorServer::Close() {
  while (!clients_.empty()) {
    SendAll(clients_.back()->fd, std::string(kExitLine) + "\n");
    dropClient(clients_.back().get());
  }
  if (fd_ < 0) return;
  Release(notifier_);
  notifier_ = nullptr;
  ::close(fd_);
  fd_ = -1;
  // Only our own socket file goes; the name may have passed to another.
  const QByteArray file = QFile::encodeName(path_);
  struct stat st;
  if (::stat(file.constData(), &st) == 0 && st.st_ino == inode_) ::unlink(file.constData());
  path_.clear();
}

CCalculatorServer& CalculatorLink() {
  // Lives to the end of the program; the main frame closes it at exit.
  static CCalculatorServer* link = new CCalculatorServer;
  return *link;
}

bool StartCalculator() { return CalculatorLink().StartCalculator(); }

// ---------------------------------------------------------------------------
// Calculator side.

CCalculatorClient::CCalculatorClient(const QString& serverName, QObject* parent)
    : QObject(parent), serverName_(serverName) {}

CCalculatorClient::~CCalculatorClient() { closeLink(); }

bool CCalculatorClient::Connect() {
  closeLink();
  fd_ = ConnectTo(serverName_);
  if (fd_ < 0) return false;
  SetNonBlocking(fd_);
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { readServer(); });
  return true;
}

bool CCalculatorClient::writeLine(const std::string& line) { return fd_ >= 0 && SendAll(fd_, line + "\n"); }

bool CCalculatorClient::Send(const std::string& text) {
  if (writeLine(text)) return true;
  // The program may have been started again since the link went down.
  return Connect() && writeLine(text);
}

void CCalculatorClient::readServer() {
  std::vector<std::string> lines;
  const bool open = ReadLines(fd_, &buffer_, &lines);
  bool exited = false;
  for (const std::string& line : lines) exited = exited || line == kExitLine;
  if (!open || exited) closeLink();
  if (exited) emit programExited();
}

void CCalculatorClient::closeLink() {
  Release(notifier_);
  notifier_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}
