// Link texts and document paths.
#include "forms/linklabel.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <string_view>

#include "base/textutil.h"

namespace {

// Decides what a text may open, without opening it. ResolveLaunchText first sorts the text into
// link, path or neither. A link must pass LinkAddress, which returns a usable address or an empty
// string; a path has its name checked against the protected endings and is then placed under the
// work folder. IsProgramFile looks at the file on disk instead of at its name, so it needs the
// final path and is left to the caller.
constexpr const char* kLinkPrefixes[] = {"www.",   "http:",   "mailto:", "ftp:", "https:", "news:",
                                         "gopher:", "telnet:", "url:",    "file:", "ftp."};

// Programs, scripts and the system's own data and report files; the
// desktop's launchers are programs too.
constexpr const char* kProtectedEndings[] = {".DBF", ".CDX", ".RWT", ".RR",  ".RF",  ".RWX", ".RT",
                                             ".RX",  ".CFG", ".DLL", ".EXE", ".COM", ".BAT", ".CMD",
                                             ".VBS", ".LNK", ".MSI", ".SCR", ".PIF", ".DESKTOP"};

// Mail parameters a link may carry; others (attachments) could send the
// user's files.
constexpr std::string_view kMailParameters[] = {"subject", "body", "cc", "bcc"};

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast matters for bytes above 127: toupper is undefined for negative values.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && Upper(text.substr(0, prefix.size())) == Upper(prefix);
}

// A mail address with only the parameters a message may be started with.
std::string MailAddress(const std::string& link) {
  // Rebuilds the query from the allowed parameters: "mailto:x?subject=Hi&attach=f&cc=y" becomes
  // "mailto:x?subject=Hi&cc=y". The separator turns to '&' only once a parameter has been kept, so
  // the first one kept follows '?'.
  const size_t query = link.find('?');
  if (query == std::string::npos) return link;
  std::string out = link.substr(0, query);
  char separator = '?';
  size_t start = query + 1;
  while (start <= link.size()) {
    size_t end = link.find('&', start);
    if (end == std::string::npos) end = link.size();
    const std::string pair = link.substr(start, end - start);
    const std::string name = pair.substr(0, pair.find('='));
    for (std::string_view allowed : kMailParameters) {
      // The sizes must match too, or a longer name that merely begins with "cc" would pass.
      if (name.size() == allowed.size() && StartsWithNoCase(name, allowed)) {
        out += separator + pair;
        separator = '&';
        break;
      }
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

// Finds a prefix anywhere in the text and is case sensitive, so it only suspects a link;
// LinkAddress decides.
int IsUrlText(const char* text) {
  if (text == nullptr) return 0;
  for (const char* prefix : kLinkPrefixes)
    if (std::strstr(text, prefix) != nullptr) return 1;
  return 0;
}

int IsProtectedFileName(const char* text) {
  if (text == nullptr) return 0;
  const std::string upper = Upper(text);
  // The ending counts anywhere in the name, so "setup.exe.txt" is protected as well.
  for (const char* ending : kProtectedEndings)
    if (upper.find(ending) != std::string::npos) return 1;
  return 0;
}

bool IsProgramFile(const std::string& path) {
  if (::access(path.c_str(), X_OK) != 0) return false;
  std::ifstream file(path, std::ios::binary);
  char head[4] = {};
  // A file of two or three bytes fails the read but can still hold "#!"; the bytes not read stay
  // zero.
  if (!file.read(head, sizeof head) && file.gcount() < 2) return false;
  // The literal is split because E is a hex digit and would otherwise be taken into the \x7F
  // escape.
  return (head[0] == '#' && head[1] == '!') || std::memcmp(head, "\x7F" "ELF", 4) == 0;
}

std::string LinkAddress(const std::string& link) {
  // Each length test refuses a bare prefix with nothing behind it.
  if (StartsWithNoCase(link, "mailto:") && link.size() > 7) return MailAddress(link);
  for (const char* scheme : {"http://", "https://", "ftp://"})
    if (StartsWithNoCase(link, scheme) && link.size() > std::strlen(scheme)) return link;
  if (StartsWithNoCase(link, "www.") && link.size() > 4) return "http://" + link;
  if (StartsWithNoCase(link, "ftp.") && link.size() > 4) return "ftp://" + link;
  return {};
}

LaunchTarget ResolveLaunchText(const std::string& text, const std::string& workFolder) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return {};
  if (IsUrlText(trimmed.c_str()) != 0) {
    const std::string address = LinkAddress(trimmed.substr(0, trimmed.find(' ')));
    if (address.empty()) return {LaunchKind::Refused, {}};
    return {LaunchKind::Url, address};
  }
  if (trimmed.find_first_of(".\\/") == std::string::npos) return {};

  std::string path = Trimmed(trimmed.substr(0, trimmed.find(';')));
  // Backslashes are turned before the split below, which looks only for '/'.
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string drive;
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    drive = path.substr(0, 2);
    path.erase(0, 2);
  }
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || IsProtectedFileName(name.c_str()) != 0) return {LaunchKind::Refused, {}};

  // With work folder ".", "docs\a.pdf" becomes "./dat/docs/a.pdf", "\docs\a.pdf" becomes
  // "./docs/a.pdf", and "C:\docs\a.pdf" keeps its drive as "C:/docs/a.pdf".
  std::string base;
  if (!drive.empty())
    base = drive + folder;
  else if (!folder.empty() && folder[0] == '/')
    base = workFolder + folder;
  else
    base = workFolder + "/dat/" + folder;
  return {LaunchKind::File, base + name};
}
