// Names and folders of backup archives.
#pragma once

#include <ctime>
#include <string>

// A file or folder name: refused when it begins or ends with a TAB, a blank
// or '.', or holds a double quote or any of * / : < > ? \ |.
bool IsValidFileName(const std::string& name);
// 0 every part of path exists as a folder; -1 a part is missing; n > 0 the
// first n characters name something that is not a folder. With create,
// missing parts are made (then 0, or -1 when one cannot be).
int CheckOrCreateFolder(const std::string& path, bool create);
// "A:" and "B:" (either case) followed by anything: a removable medium.
bool IsDisketteDrive(const std::string& path);
// Deletes every file of folder matching pattern ('*', '?', without case),
// each first made readable and writable for its owner. 0 all gone or none
// matched; 19 the medium is write-protected; -1 another failure.
int DeleteFiles(const std::string& folder, const std::string& pattern);
// The file name with ".5" when it has no extension.
std::string ArchiveFileName(const std::string& name);
// The description file of an archive: its extension becomes "5BR" (only
// the file name's, never a dot in a folder's name).
std::string DescriptionPath(const std::string& folder, const std::string& fileName);
// The archive name a company backup proposes: the data folder's own name
// and the day, as "DEMO-20261216.5", so that a backup never lands on
// another file by default.
std::string ProposedArchiveName(const std::string& dataFolder, time_t day);
// True when both paths name one existing file.
bool SameExistingFile(const std::string& a, const std::string& b);

// The archive the last company backup of the installation wrote, kept in
// the file LASTBACK.TXT of folder (the security folder, which every
// company of the installation shares): written when a backup completes,
// read when a test, a check or a restore proposes its archive. Empty when
// no backup was remembered.
void RememberLastBackup(const std::string& folder, const std::string& archivePath);
std::string LastBackup(const std::string& folder);
