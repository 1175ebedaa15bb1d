// Where a line of code page 874 text may be broken: Thai is written without
// blanks between words, so the breaks come from the platform's Thai line
// breaking (ICU's dictionary), not from the blanks alone.
#pragma once

#include <cstddef>
#include <string>

// The last position at most n bytes into text where a line may end (the
// head text[0, result) ends a line, the rest starts the next): between
// words, after blanks and punctuation, never inside a Thai syllable. 0 when
// the first n bytes hold no break.
size_t LastLineBreak(const std::string& text, size_t n);
