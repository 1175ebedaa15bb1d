// Find by key, the rules without a window: the document search description a
// module hands the Search command, the program-wide last-search texts per
// kind of key, and the key made of what the user typed.
#pragma once

#include <string>

// "kind, tag, width,mode, caption, picture, prefix flag, prefix length".
struct SearchDescription {
  std::string kind;
  std::string tag;
  int keyWidth = 0;
  int mode = 0;  // 0 as typed, 1 upper case, 2 upper case and document-number layout
  std::string caption;
  std::string picture;
  int prefixFlag = 0;
  int prefixLength = -1;
};
SearchDescription ParseSearchDescription(const std::string& description);

// The last-search text of a kind (kinds compare exactly, case included):
// one of the 35 known kinds, or the one text all other kinds share. The
// text lives for the whole run; width is its kind's text width.
struct LastSearch {
  std::string* text = nullptr;
  int width = 0;
  std::string picture;  // the kind's own picture; empty when it has none
  bool ownPicture = false;
};
LastSearch LastSearchOf(const std::string& kind);
// Every last-search text back to its start (tests).
void ResetLastSearches();

// The key of a typed text: 0x95 (the no-break space as the edit controls
// show it) becomes 0xA0, cut to width, upper case with mode 1 or 2, the
// document-number layout with mode 2, trailing blanks removed.
std::string MakeSearchKey(const std::string& typed, int width, int mode);
