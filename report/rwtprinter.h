// Raw printer output: turns code-page-874 text with embedded ESC/P commands
// into the bytes a printer gets. Every byte goes through the printer's code
// table; printers of type 3 print each line in three passes (upper marks,
// base characters, lower marks) with small line feeds in between. The state
// is program-wide: one printer output at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Character classes, shared with the preview and the template editor.
constexpr unsigned char kThaiBase = 0x40;
constexpr unsigned char kThaiUpper = 0x20;
constexpr unsigned char kThaiLower = 0x80;
constexpr unsigned char kThaiConsonantBit = 0x01;
constexpr unsigned char kThaiVowelBit = 0x02;
constexpr unsigned char kThaiToneBit = 0x04;
constexpr unsigned char kThaiDigitBit = 0x08;
constexpr unsigned char kThaiBlankBit = 0x10;
unsigned char ThaiCharClass(unsigned char c);
// True for the bytes that take no column of their own (upper and lower marks).
inline bool IsThaiMark(unsigned char c) { return (ThaiCharClass(c) & (kThaiUpper | kThaiLower)) != 0; }

// Box-drawing text codes 0x80..0x8A: their printer glyph code and joint
// flags (2: the rule continues upward, 1: downward).
constexpr unsigned char kFirstBoxCode = 0x80;
constexpr unsigned char kLastBoxCode = 0x8A;
inline bool IsBoxCode(unsigned char c) { return c >= kFirstBoxCode && c <= kLastBoxCode; }
unsigned char BoxGlyphCode(unsigned char boxCode);
int BoxJoints(unsigned char boxCode);

constexpr size_t kPrinterTableSize = 257;
constexpr size_t kThaiLineSize = 400;
constexpr size_t kPrefixSize = 80;

// Where the composed bytes go: answers false on a failed write. Unset: the
// bytes are dropped. Bytes are gathered and handed on in pieces; a failure
// is kept until ResetPrinterWriteError.
using PrinterByteSink = std::function<bool(const char* bytes, size_t length)>;
void SetPrinterByteSink(PrinterByteSink sink);
// Hands the gathered bytes to the sink; false when a write has failed.
bool FlushPrinterBytes();
bool PrinterWriteFailed();
void ResetPrinterWriteError();

// Sends pending initial codes first, then each byte through the command
// filter.
void WritePrinterBytes(const char* bytes, size_t count);
void WriteRepeatedPrinterByte(unsigned char byte, size_t count);
// One byte to the printer as it is.
void WritePrinterByte(unsigned char byte);
// Clears the level lines, the prefix, the positions and the command filter.
void ResetPrinterLines();
// The end of a document: bytes still collected as a possible command go out
// as text, and level lines that hold anything are printed.
void EndPrinterOutput();

// 256 translation bytes and the flag byte (4: split the leading vowels, 8:
// split sara am).
void InstallPrinterCodeTable(const unsigned char table[kPrinterTableSize]);
// The built-in table: every code to itself, flag byte 0x3F.
void ResetPrinterCodeTable();
unsigned char PrinterTranslation(unsigned char c);
unsigned char PrinterTableFlags();
void SetLineDrawing(bool glyphs);
bool LineDrawing();
void SetPrinterType(int type);
int PrinterType();
void SetFontDownload(bool on);
bool FontDownload();
void SetLineFeedAmounts(int upper, int base, int lower);
void GetLineFeedAmounts(int* upper, int* base, int* lower);
// Initial codes as written in a printer set-up: "\" or ":" before each
// decimal code, letters as written. They are sent before the next bytes.
void ParsePrinterInitCodes(const std::string& text);
// The bytes of such a text.
std::string PrinterInitBytes(const std::string& text);

// One step of the filter, public for the tests and the preview.
void FilterPrinterByte(unsigned char byte);
void ComposeThaiByte(unsigned char byte);
void PlaceBaseChar(unsigned char byte);
void PlaceUpperChar(unsigned char byte);
void PlaceLowerChar(unsigned char byte);
void FlushThaiLine();

// Downloads the font files "FONT00".."FONT10" of folder to the printer once
// per program run; a missing file shows message 1 and stops. False when a
// file was missing or a write failed. Starting a new spooler document
// after each file goes through newDocument (may be empty).
bool DownloadPrinterFonts(const std::string& folder, const std::function<bool()>& newDocument);
bool FontsDownloaded();
// Forgets that fonts were downloaded (tests).
void ResetFontsDownloaded();
// The laser rewrite of ESC/P commands for printers with downloaded fonts;
// bytes in, bytes out, state kept across calls.
std::string RewriteForDownloadedFonts(const std::string& bytes);
