// Code page 874 from widget texts, and resource inserts.
#include "shell/uitext_qt.h"

#include <iconv.h>

std::string ToCp874(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  iconv_t cd = iconv_open("CP874", "UTF-8");
  // Without a converter the caller gets the UTF-8 bytes unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
  std::string out(static_cast<size_t>(utf8.size()) + 1, '\0');  // never longer than the UTF-8 form
  char* in = const_cast<char*>(utf8.constData());
  size_t in_left = static_cast<size_t>(utf8.size());
  char* to = out.data();
  size_t to_left = out.size();
  while (in_left > 0) {
    // Success means the whole input is consumed. On failure iconv has moved both pointers past
    // what it converted, so the loop resumes right after the replaced character: "aéb", with é
    // lacking, skips the two bytes C3 A9 and gives "a?b".
    if (iconv(cd, &in, &in_left, &to, &to_left) != static_cast<size_t>(-1)) break;
    // A character the code page lacks: one '?' for its UTF-8 sequence.
    size_t skip = 1;
    while (skip < in_left && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
    in += skip;
    in_left -= skip;
    if (to_left > 0) {
      *to++ = '?';
      --to_left;
    }
  }
  iconv_close(cd);
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

QString FormatInserts(const QString& text, const QStringList& arguments) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A '%' at the very end has nothing to number and is kept.
    if (c != QLatin1Char('%') || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    if (text[i + 1] == QLatin1Char('%')) {
      out += c;
      ++i;
      continue;
    }
    qsizetype j = i + 1;
    int number = 0;
    while (j < text.size() && text[j].isDigit()) number = number * 10 + text[j++].digitValue();
    // No digits after the '%': it is plain text, as in "5% off".
    if (j == i + 1) {
      out += c;
      continue;
    }
    // A format without its closing '!' swallows the rest of the text.
    if (j < text.size() && text[j] == QLatin1Char('!')) {
      qsizetype close = text.indexOf(QLatin1Char('!'), j + 1);
      j = close < 0 ? text.size() : close + 1;
    }
    if (number >= 1 && number <= arguments.size()) out += arguments[number - 1];
    // The loop's ++i steps past the insert: "%1!s!" at 0 gives j = 5, so i = 4.
    i = j - 1;
  }
  return out;
}
