#include "base/linebreak.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

// Code page 874 byte by byte as UTF-16, one unit for each byte, so that
// positions carry over: Thai 0xA1-0xFB is U+0E01-U+0E5B, 0xA0 the no-break
// space, the bytes without a Thai letter a neutral symbol.
icu::UnicodeString Utf16Of(const std::string& text) {
  icu::UnicodeString out;
  for (unsigned char c : text) {
    if (c < 0x80) out.append(static_cast<char16_t>(c));
    else if (c == 0xA0) out.append(static_cast<char16_t>(0x00A0));
    else if (c <= 0xFB) out.append(static_cast<char16_t>(0x0E00 + c - 0xA0));
    else out.append(static_cast<char16_t>(0x25A1));
  }
  return out;
}

}  // namespace

size_t LastLineBreak(const std::string& text, size_t n) {
  if (n >= text.size()) return text.size();
  UErrorCode status = U_ZERO_ERROR;
  // One iterator for the process: building it loads the Thai dictionary.
  thread_local std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createLineInstance(icu::Locale("th"), status));
  if (breaks == nullptr || U_FAILURE(status)) return 0;
  // The iterator reads the text in place: it lives until the answer.
  const icu::UnicodeString units = Utf16Of(text);
  breaks->setText(units);
  // preceding(n + 1) is the last break at or before n.
  const int32_t at = breaks->preceding(static_cast<int32_t>(n) + 1);
  breaks->setText(icu::UnicodeString());
  return at == icu::BreakIterator::DONE || at < 0 ? 0 : static_cast<size_t>(at);
}
