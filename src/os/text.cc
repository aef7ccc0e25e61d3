#include "os/text.h"

#include <cstdint>

#include "os/unicode.h"

namespace {

// The characters of code page 1252's bytes 0x80 to 0x9F; from 0xA0 on, a
// byte is the character of its number (Latin-1).
// clang-format off
constexpr uint16_t CodePage1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

}  // namespace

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
    AppendUtf8(Code, &Out);
  }
  return Out;
}

std::vector<std::string> WrittenNameTexts(std::string_view Name) {
  if (IsUtf8(Name)) return {std::string(Name)};
  std::vector<std::string> Texts = {TextFromDiscName(Name)};
  std::string Western = Utf8FromCodePage1252(Name);
  if (Western != Texts.front()) Texts.push_back(std::move(Western));
  return Texts;
}

std::string Utf8FromCodePage1252(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size() * 2);
  for (char C : Text) {
    const uint8_t Byte = uint8_t(C);
    AppendUtf8(Byte >= 0x80 && Byte < 0xA0 ? CodePage1252High[Byte - 0x80] : Byte, &Out);
  }
  return Out;
}
