// The blank data-entry forms.
#include "setup/entryforms.h"

#include <cctype>

// Turns a menu command into its template name by its offset in a ten-name table: 45534 gives
// "GLACC_F", 45543 gives "FAMAS_F". WritingPattern reduces a code picture to dots and punctuation.
const char* EntryFormTemplate(unsigned command) {
  static const char* const kNames[] = {"GLACC_F", "OESLM_F", "ARMAS_F", "APMAS_F", "STMAS_F",
                                       "STBOM_F", "BKMAS_F", "ARFWD_F", "APFWD_F", "FAMAS_F"};
  if (command < kCmdFirstEntryForm || command > kCmdLastEntryForm) return nullptr;
  return kNames[command - kCmdFirstEntryForm];
}

std::string WritingPattern(const std::string& picture) {
  std::string out = picture;
  for (char& c : out)
    if (c == '!' || !std::ispunct(static_cast<unsigned char>(c))) c = '.';
  return out;
}
