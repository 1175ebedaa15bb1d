// Removable media. "A:" and "B:" stand for the folders where the user's
// removable media are mounted, named in the profile (section "Diskette",
// keys "A" and "B"); "Diskette/VolumeSize" caps what one medium may hold
// (0 or absent: its free space), so that a set of several media can be
// written on plain folders. A medium's set label lives in a small file on
// the medium itself.
#pragma once

#include <cstdint>
#include <string>

extern const char* const kDisketteLabelName;

// The folder the letter stands for; empty when the profile names none.
std::string DisketteFolder(char letter);
// "A:", "A:\NAME", "b:/x": the path on the medium (separators '/'); any
// other path unchanged. Empty when the letter names no folder.
std::string DiskettePath(const std::string& path);
// False only when the medium cannot be listed: no folder named, the folder
// missing or its file system not ready. Letters other than A and B are
// always ready (this system has no drive letters).
bool IsDriveReady(char letter);
// Bytes free on the medium (0 when unknown).
uint64_t DisketteFreeBytes(char letter);
// What one volume of a set may hold on the medium: its free space, or the
// profile's cap when smaller.
uint64_t DisketteVolumeBytes(char letter);
// The medium's set label, empty when it has none.
std::string DisketteLabel(char letter);
// Writes the label; 0, or the system's error code.
int SetDisketteLabel(char letter, const std::string& label);
// A new set's label: "DIZIR_" and five digits.
std::string NewSetLabel();

// Checks a backup destination: an optional drive letter and colon; with a
// drive, a path that starts at the root or holds no folder; every folder
// part a valid name. *full gets the full path ('/' separators): a
// diskette's folder, or the path itself when absolute, else under the
// current folder. True when valid.
bool CheckArchivePath(const std::string& path, std::string* full);
