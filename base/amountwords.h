// Amounts in words for cheques, receipts and tax invoices: the Thai baht
// text (code page 874) and the English words in capitals with the caller's
// unit and cents words.
#pragma once

// Room the word routines need, zero byte included; longer texts (amounts
// far beyond any real one, or very long unit words) are cut to it.
constexpr int kAmountWordsSize = 512;

// |amount| in Thai: baht and satang, "ถ้วน" for whole baht, "--" for zero.
// out: kAmountWordsSize bytes.
char* FormatBahtText(char* out, double amount);
// The n digit characters as a zero-ended list of Thai word codes (1-9
// digits, 10 million, 11-15 ten to hundred thousand, 16 the "one" after a
// ten, 17 the silent one of "ten", 18 the "two" of "twenty"). codes: 2n + 1
// bytes.
char* SpellThaiDigits(char* codes, const char* digits, int n);

// |amount| in English: "ONE THOUSAND TWO HUNDRED BAHT AND FIFTY STANG",
// "... BAHT ONLY" without cents, "ZERO " and the unit word for zero; a cents
// word starting with '/' gives the cents as a fraction ("AND 05/100").
// out: kAmountWordsSize bytes.
char* FormatAmountWords(char* out, double amount, const char* unitWord, const char* centsWord);
// Appends the words of three digit characters to the zero-ended out (at most
// 28 characters, "SEVEN HUNDRED SEVENTY SEVEN "). last marks the amount's
// last group; the words do not depend on it.
void AppendHundredWords(char* out, const char* threeDigits, int last);
