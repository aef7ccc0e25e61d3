#include "run/target_names.h"

#include <array>
#include <cstring>

#include "os/path.h"
#include "os/text.h"
#include "os/unicode.h"

namespace {

constexpr std::string_view WavExtension = ".wav";

// The names Windows keeps for devices, which no file can have.
bool IsDeviceName(std::string_view Name) {
  std::string Upper(Name);
  for (char& C : Upper) C = AsciiUpperCase(C);
  static const std::array<const char*, 6> Devices = {
      "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
  };
  for (const char* Device : Devices)
    if (Upper == Device) return true;
  if (Upper.compare(0, 3, "COM") != 0 && Upper.compare(0, 3, "LPT") != 0) return false;
  // A digit after COM or LPT, or a superscript one, in UTF-8: U+00B9,
  // U+00B2, U+00B3, which Windows takes for COM1 to COM3 as well.
  const std::string_view Number = std::string_view(Upper).substr(3);
  return (Number.size() == 1 && Number[0] >= '0' && Number[0] <= '9') || Number == "\xc2\xb9" ||
         Number == "\xc2\xb2" || Number == "\xc2\xb3";
}

bool IsForbiddenOnWindows(char C) {
  return static_cast<unsigned char>(C) < 32 || (C != '\0' && std::strchr("\\:|/?*<>\"", C));
}

}  // namespace

std::string OutputName(std::string_view Name, TNameRules Rules, std::string_view Extension) {
  return OutputNameOfText(TextFromDiscName(Name), Rules, Extension);
}

std::string OutputNameOfText(std::string_view Text, TNameRules Rules, std::string_view Extension) {
  std::string Made(Text);
  // A file system whose names are Unicode (NTFS, exFAT, FAT's long names)
  // refuses bytes that form no UTF-8; such a name is taken in code page
  // 1252, as Windows takes it. (On Windows the text is UTF-8 already.)
  if (Rules == TNameRules::Windows && !IsUtf8(Made)) Made = Utf8FromCodePage1252(Made);
  Made.append(Extension);
  if (Made == ".") return "_";
  if (Made == "..") return "__";
  // One level of a path cannot hold a separator or a zero byte.
  for (char& C : Made)
    if (IsPathSeparator(C) || C == '\0') C = '_';
  if (Rules == TNameRules::Windows && !Made.empty()) {
    for (char& C : Made)
      if (IsForbiddenOnWindows(C)) C = '_';
    // Windows drops a trailing dot or blank, so the name would change.
    if (Made.back() == '.' || Made.back() == ' ') Made.back() = '_';
    // A device name counts before the first dot, trailing blanks dropped.
    size_t StemEnd = std::min(Made.find('.'), Made.size());
    while (StemEnd > 0 && Made[StemEnd - 1] == ' ') --StemEnd;
    if (IsDeviceName(std::string_view(Made).substr(0, StemEnd))) Made.insert(StemEnd, "_");
  }
  if (DotNamesAreHidden && !Made.empty() && Made[0] == '.') Made.insert(0, "_");
  return Made;
}

std::string ClaimKey(std::string_view Path, TNameRules Rules) {
  const std::string Key = WithOneSeparator(Path);
  // Such a file system takes names alike in upper case for one name.
  return Rules == TNameRules::Windows ? UpperCaseUtf8(Key) : Key;
}

std::string ClaimOutputPath(std::unordered_set<std::string>* Claimed, const std::string& Dir,
                            std::string_view Stem, TNameRules Rules) {
  const std::string Name = OutputName(Stem, Rules, WavExtension);
  // The rules keep the extension at the end.
  const std::string NameStem = Name.substr(0, Name.size() - WavExtension.size());
  std::string Path = JoinPath(Dir, Name);
  for (int Number = 2; !Claimed->insert(ClaimKey(Path, Rules)).second; ++Number)
    Path = JoinPath(Dir, NameStem + " " + std::to_string(Number) + std::string(WavExtension));
  return Path;
}
