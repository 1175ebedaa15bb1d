// Which field texts open a link or a document, and which are refused.
#include "forms/linklabel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/tempdir.h"

namespace {

TEST(LinkTextTest, LinkPrefixesAnywhereAsWritten) {
  EXPECT_EQ(IsUrlText("mailto:sales@example.co.th"), 1);
  EXPECT_EQ(IsUrlText("see ftp.example.org"), 1);
  EXPECT_EQ(IsUrlText("https://example.com"), 1);
  EXPECT_EQ(IsUrlText("WWW.EXAMPLE.COM"), 0);
  EXPECT_EQ(IsUrlText("report.pdf"), 0);
  EXPECT_EQ(IsUrlText(nullptr), 0);
}

TEST(LinkTextTest, ProgramAndDataFilesAreProtectedInAnyCase) {
  for (const char* name : {"ARMAS.DBF", "armas.dbf", "setup.exe", "x.EXE.pdf", "tool.Com", "run.bat",
                           "start.desktop", "form.RF1"})
    EXPECT_EQ(IsProtectedFileName(name), 1) << name;
  // Scripts and programs of this system are told by their content, not their name.
  for (const char* name : {"invoice.pdf", "scan.jpg", "notes.txt", "data.json", "run.sh"})
    EXPECT_EQ(IsProtectedFileName(name), 0) << name;
}

TEST(LinkTextTest, WhatAFieldTextOpens) {
  const struct {
    const char* text;
    LaunchKind kind;
    const char* target;
  } cases[] = {
      // Links are cut at their first blank.
      {"www.example.com and more words", LaunchKind::Url, "http://www.example.com"},
      {"http://example.com/a?b=1", LaunchKind::Url, "http://example.com/a?b=1"},
      {"Https://example.com", LaunchKind::Refused, ""},  // no link as written: a file "example.com"
      {"mailto:sales@example.co.th", LaunchKind::Url, "mailto:sales@example.co.th"},
      // A mail link starts a message; it attaches nothing.
      {"mailto:a@example.com?subject=Bill&attach=/home/u/.ssh/id_rsa&BODY=x", LaunchKind::Url,
       "mailto:a@example.com?subject=Bill&BODY=x"},
      {"mailto:a@example.com?attachment=x", LaunchKind::Url, "mailto:a@example.com"},
      {"ftp.example.org/pub", LaunchKind::Url, "ftp://ftp.example.org/pub"},
      {"  www.example.com  ", LaunchKind::Url, "http://www.example.com"},
      // A link that is no web or mail address, or that hides a path, is
      // not opened.
      {"file:///tmp/x.exe", LaunchKind::Refused, ""},
      {"telnet:host", LaunchKind::Refused, ""},
      {"C:\\x\\tool.exe www.", LaunchKind::Refused, ""},
      {"see www.example.com", LaunchKind::Refused, ""},
      // Neither a link nor a path.
      {"", LaunchKind::None, ""},
      {"   ", LaunchKind::None, ""},
      {"ABC Company", LaunchKind::None, ""},
      // Documents: under the data folder, or the work folder for a path
      // starting with a separator; a ';' ends the path.
      {"scan.pdf", LaunchKind::File, "/w/dat/scan.pdf"},
      {"docs\\2024\\scan.pdf;page 2", LaunchKind::File, "/w/dat/docs/2024/scan.pdf"},
      {"\\docs\\scan.pdf", LaunchKind::File, "/w/docs/scan.pdf"},
      {"D:\\docs\\scan.pdf", LaunchKind::File, "D:/docs/scan.pdf"},
      {"docs\\ARMAS.DBF", LaunchKind::Refused, ""},
      {"docs\\setup.exe", LaunchKind::Refused, ""},
      {"docs\\", LaunchKind::Refused, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const LaunchTarget target = ResolveLaunchText(c.text, "/w");
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.target, c.target);
  }
}

TEST(LinkTextTest, ProgramsOnDiskAreKnownByTheirStartAndPermission) {
  qvtest::TempDir dir;
  auto write = [&](const char* name, const char* head, bool executable) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << head;
    chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  };
  EXPECT_TRUE(IsProgramFile(write("script.txt", "#!/bin/sh\necho\n", true)));
  EXPECT_TRUE(IsProgramFile(write("binary", "\x7F" "ELF\x02\x01", true)));
  EXPECT_FALSE(IsProgramFile(write("plain-script.txt", "#!/bin/sh\n", false)));
  // Shared folders often mark every file executable: documents still open.
  EXPECT_FALSE(IsProgramFile(write("scan.pdf", "%PDF-1.4", true)));
  EXPECT_FALSE(IsProgramFile(dir.path()));
  EXPECT_FALSE(IsProgramFile(dir.file("missing")));
}

}  // namespace
