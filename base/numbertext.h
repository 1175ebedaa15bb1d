// Numbers as right-aligned texts with thousands separators, and the way back
// (the separators removed before the text is read as a number). Used for
// amounts in grid cells, status panes and authorisation texts.
#pragma once

// value with `decimals` decimals (rounded half away from zero), right-aligned
// in `width` characters and padded with blanks on the left. A ',' goes after
// every three integer digits counted from the point while the width has room
// for it, so the leftmost separators are the first to go. A negative value
// gets a '-' in front of its first digit unless it shows as zero. When the
// significant digits alone are more than the width, out is `width` '*'
// characters; when only the point, the leading zero or the sign do not fit,
// the text is written whole and is longer than the width. out needs room
// for max(width, digits + decimals + 3) + 1 bytes.
char* FormatGroupedNumber(char* out, double value, int width, int decimals);

// Removes every ',' from text in place; returns text.
char* StripCommas(char* text);
