#include "os/text.h"

#include <cstdint>

std::string Utf8FromUtf16(std::u16string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    uint32_t Code = Text[I];
    if (Code >= 0xD800 && Code < 0xDC00 && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
        Text[I + 1] < 0xE000) {
      Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
      ++I;
    } else if (Code >= 0xD800 && Code < 0xE000) {
      Code = 0xFFFD;  // half of a pair
    }
    if (Code < 0x80) {
      Out += char(Code);
    } else if (Code < 0x800) {
      Out += char(0xC0 | Code >> 6);
      Out += char(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      Out += char(0xE0 | Code >> 12);
      Out += char(0x80 | (Code >> 6 & 0x3F));
      Out += char(0x80 | (Code & 0x3F));
    } else {
      Out += char(0xF0 | Code >> 18);
      Out += char(0x80 | (Code >> 12 & 0x3F));
      Out += char(0x80 | (Code >> 6 & 0x3F));
      Out += char(0x80 | (Code & 0x3F));
    }
  }
  return Out;
}
