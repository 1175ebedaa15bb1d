// xBase pictures: character pictures for entry texts and numeric pictures
// for amounts on screens and in reports. Numbers are printed without the C
// locale, so a decimal comma in the user's locale never shows up here.
#pragma once

// Copies src through a character picture: 'X'/'x' takes the next source
// character, '!' takes it upper-cased (a to z only), anything else is a
// literal. Stops when the source or the picture runs out, so literals after
// the last source character are not written. A null picture copies src, an
// empty one gives "". dst needs room for strlen(picture) + 1 bytes
// (strlen(src) + 1 without a picture).
char* ApplyPicture(char* dst, const char* src, const char* picture);

// Trims the picture in place; *width is then its length and *decimals the
// number of '9', 'Z' and 'z' after its '.'. Null or empty: 0 and 0.
void GetPictureSize(char* picture, int* width, int* decimals);

// value through a numeric picture ('9', 'Z'/'z', '0', '*', ',', '.', a
// final '-' or ')'). With a picture its own width and decimals count, else
// the given ones (width below 1: 15 and 2). A value that does not fit gives
// width '*'. out needs room for width + 1 bytes.
char* FormatNumber(char* out, double value, const char* picture, int width, int decimals);
