/*
 * Reads and writes whole files in binary mode, so no line-end translation changes the bytes.
 */
#include "support/files.h"

#include <fstream>
#include <sstream>

namespace qvtest {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // A bare file name has an empty parent path, which names no folder to make.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qvtest
