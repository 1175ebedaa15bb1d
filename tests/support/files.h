// Whole files as bytes, for tests that damage, compare or prepare files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qvtest {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Replaces the file with the bytes, making its folder when missing.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace qvtest
