// Thai text literals written readably in the source (UTF-8) and turned into
// code page 874 bytes by the compiler: QV_CP874("ทุกระบบ") is a pointer to
// the zero-terminated code-page-874 text. A character the code page lacks
// stops the build.
#pragma once

#include <cstddef>

namespace qv_cp874 {

template <std::size_t N>
struct Utf8Literal {
  char text[N];
  constexpr Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <std::size_t N>
struct Text {
  char text[N] = {};
  std::size_t length = 0;
};

// ASCII stays; U+00A0 is 0xA0; Thai U+0E01..U+0E5B is 0xA1..0xFB.
template <std::size_t N>
constexpr Text<N> Convert(const Utf8Literal<N>& in) {
  Text<N> out;
  std::size_t i = 0;
  while (i + 1 < N) {
    auto b = static_cast<unsigned char>(in.text[i]);
    unsigned cp = 0;
    if (b < 0x80) {
      cp = b;
      i += 1;
    } else if ((b & 0xE0) == 0xC0 && i + 2 < N) {
      cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(in.text[i + 1]) & 0x3Fu);
      i += 2;
    } else if ((b & 0xF0) == 0xE0 && i + 3 < N) {
      cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(in.text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(in.text[i + 2]) & 0x3Fu);
      i += 3;
    } else {
      throw "not UTF-8";
    }
    unsigned char byte = 0;
    if (cp < 0x80)
      byte = static_cast<unsigned char>(cp);
    else if (cp == 0xA0)
      byte = 0xA0;
    else if ((cp >= 0x0E01 && cp <= 0x0E3A) || (cp >= 0x0E3F && cp <= 0x0E5B))
      byte = static_cast<unsigned char>(cp - 0x0E00 + 0xA0);
    else
      throw "a character code page 874 lacks";
    out.text[out.length++] = static_cast<char>(byte);
  }
  return out;
}

template <Utf8Literal S>
struct Literal {
  static constexpr Text<sizeof(S.text)> value = Convert(S);
};

}  // namespace qv_cp874

#define QV_CP874(s) (::qv_cp874::Literal<::qv_cp874::Utf8Literal(s)>::value.text)
