#include "media/name_forms.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "media/iso9660.h"
#include "os/text.h"
#include "os/unicode.h"

namespace {

// The code points of Text; false when it is no UTF-8.
bool DecodeUtf8(std::string_view Text, std::u32string* Points) {
  Points->clear();
  for (size_t I = 0; I < Text.size();) {
    char32_t Point;
    const size_t Length = Utf8Sequence(Text.substr(I), &Point);
    if (Length == 0) return false;
    Points->push_back(Point);
    I += Length;
  }
  return true;
}

size_t Utf16Units(const std::u32string& Points) {
  size_t Units = 0;
  for (const char32_t Point : Points) Units += Point >= 0x10000 ? 2 : 1;
  return Units;
}

// The lengths at which Joliet's limits cut a name: 64 UTF-16 units, and
// the 103 of -joliet-long.
bool CutLength(size_t Units) { return Units == 64 || Units == 103; }

bool StartsWith(std::string_view Text, std::string_view Start) {
  return Text.substr(0, Start.size()) == Start;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// An ISO-9660 name split at the "." of its extension: both parts in
// d-characters, the extension empty where there is none.
struct TSplit {
  std::string Base, Ext;
  bool HasExt = false;
  bool operator==(const TSplit& Other) const {
    return Base == Other.Base && Ext == Other.Ext && HasExt == Other.HasExt;
  }
};

// Name in the characters of an ISO-9660 identifier: letters in upper
// case, digits and "_" as they are, "." kept (where it stands decides the
// extension), anything else "_": each byte beyond ASCII, or with
// PerCharacter each character of UTF-8.
std::string Fold(std::string_view Name, bool PerCharacter) {
  std::string Folded;
  for (const char C : Name) {
    const uint8_t Byte = uint8_t(C);
    if (PerCharacter && Byte >> 6 == 2) continue;  // the rest of a character
    const char Upper = AsciiUpperCase(C);
    const bool Kept = (Upper >= 'A' && Upper <= 'Z') || IsDigit(C) || C == '_' || C == '.';
    Folded += Kept ? Upper : '_';
  }
  return Folded;
}

std::string Underscored(std::string Part) {
  std::replace(Part.begin(), Part.end(), '.', '_');
  return Part;
}

// Folded split at the "." at At (none at npos): every other "." is "_".
TSplit SplitAt(const std::string& Folded, size_t At) {
  if (At == std::string::npos) return {Underscored(Folded), "", false};
  return {Underscored(Folded.substr(0, At)), Underscored(Folded.substr(At + 1)), true};
}

// The ways the tools split Name into base and extension.
std::vector<TSplit> NameSplits(std::string_view Name) {
  std::vector<TSplit> Splits;
  auto Add = [&Splits](TSplit Split) {
    if (std::find(Splits.begin(), Splits.end(), Split) == Splits.end())
      Splits.push_back(std::move(Split));
  };
  for (const bool PerCharacter : {true, false}) {
    const std::string Folded = Fold(Name, PerCharacter);
    const size_t Last = Folded.rfind('.');
    Add(SplitAt(Folded, Last));
    Add(SplitAt(Folded, std::string::npos));
    // The "." before a last one that ends the name or comes before a "~".
    if (Last != std::string::npos && Last > 0 &&
        (Last + 1 == Folded.size() || Folded[Last + 1] == '_'))
      Add(SplitAt(Folded, Folded.rfind('.', Last - 1)));
    for (const auto& [Long, Short] : {std::pair{".TAR.GZ", "TGZ"}, std::pair{".PS.GZ", "PSZ"}}) {
      const std::string_view Suffix = Long;
      if (Folded.size() > Suffix.size() &&
          std::string_view(Folded).substr(Folded.size() - Suffix.size()) == Suffix)
        Add({Underscored(Folded.substr(0, Folded.size() - Suffix.size())), Short, true});
    }
  }
  return Splits;
}

// Whether the identifier of Length characters split as Id can be the
// form of a name split as Name (see IsIsoFormOf).
bool Agrees(const TSplit& Id, size_t Length, const TSplit& Name, bool Whole, bool Collided) {
  // The extension as it is, cut to 3 or more characters, or left out of a
  // name that the long levels cut; any where the name is cut itself.
  const bool ExtAgrees =
      !Whole ||
      (Id.HasExt ? Id.Ext == Name.Ext || (StartsWith(Name.Ext, Id.Ext) && Id.Ext.size() >= 3)
                 : Name.Ext.empty() || Length >= 30);
  if (!ExtAgrees) return false;
  // The base as it is, or cut to 8 or more characters.
  if (Id.Base == Name.Base || (StartsWith(Name.Base, Id.Base) && Id.Base.size() >= 8)) return true;
  if (!Collided) return false;
  // A tail of collision digits after a start of the base, added to the
  // whole base or replacing the characters that it cuts.
  auto After = [&](size_t Digits) {
    const std::string_view Start = std::string_view(Id.Base).substr(0, Id.Base.size() - Digits);
    return StartsWith(Name.Base, Start) &&
           (Start == Name.Base || Id.Base.size() == 8 || Length >= 27);
  };
  const std::string& B = Id.Base;
  const size_t N = B.size();
  auto Alphanumeric = [](char C) { return IsDigit(C) || (C >= 'A' && C <= 'Z'); };
  if (N >= 3 && IsDigit(B[N - 3]) && Alphanumeric(B[N - 2]) && Alphanumeric(B[N - 1]) && After(3))
    return true;  // genisoimage's three characters, a digit first
  for (size_t Digits = 1; Digits <= N && IsDigit(B[N - Digits]); ++Digits)
    if (After(Digits)) return true;  // xorriso's number
  return false;
}

}  // namespace

bool IsWholeJolietName(std::string_view Joliet) {
  std::u32string Points;
  DecodeUtf8(Joliet, &Points);
  return !CutLength(Utf16Units(Points));
}

bool IsJolietFormOf(std::string_view Joliet, std::string_view Name) {
  if (Joliet == Name) return true;  // most names of a disc
  std::u32string Form, Whole;
  if (!DecodeUtf8(Joliet, &Form)) return false;
  if (!DecodeUtf8(Name, &Whole)) DecodeUtf8(Utf8FromCodePage1252(Name), &Whole);
  auto Same = [](char32_t Formed, char32_t Of) {
    const bool Replaced = Of == U'*' || Of == U'/' || Of == U':' || Of == U';' || Of == U'?' ||
                          Of == U'\\' || Of >= 0x10000;
    return Formed == Of || (Replaced && Formed == U'_');
  };
  size_t Matched = 0;
  while (Matched < Form.size() && Matched < Whole.size() && Same(Form[Matched], Whole[Matched]))
    ++Matched;
  const bool Cut = CutLength(Utf16Units(Form));
  if (Matched == Form.size()) return Matched == Whole.size() || Cut;
  // A cut name whose tail digits replaced, where cut names collided.
  size_t Digits = Form.size();
  while (Digits > 0 && Form[Digits - 1] >= U'0' && Form[Digits - 1] <= U'9') --Digits;
  return Cut && Digits < Form.size() && Matched >= Digits && Whole.size() > Digits;
}

std::string JolietForm(std::string_view Name) {
  std::string Form(Name);
  for (char& C : Form)
    if (C == '*' || C == '/' || C == ':' || C == ';' || C == '?' || C == '\\') C = '_';
  return Form;
}

std::string PlainIsoForm(std::string_view Name) {
  const std::string Folded = Fold(Name, true);
  const TSplit Split = SplitAt(Folded, Folded.rfind('.'));
  return Split.Base.substr(0, 8) + (Split.Ext.empty() ? "" : "." + Split.Ext.substr(0, 3));
}

TIsoCollisions::TIsoCollisions(const std::vector<std::string_view>& Names) {
  std::vector<std::pair<std::string, size_t>> Forms;
  for (size_t I = 0; I < Names.size(); ++I) Forms.emplace_back(PlainIsoForm(Names[I]), I);
  std::sort(Forms.begin(), Forms.end());
  for (size_t I = 1; I < Forms.size(); ++I)
    if (Forms[I].first == Forms[I - 1].first && Forms[I].second != Forms[I - 1].second &&
        (Shared.empty() || Shared.back() != Forms[I].first))
      Shared.push_back(Forms[I].first);
}

bool TIsoCollisions::Collided(std::string_view Name) const {
  return std::binary_search(Shared.begin(), Shared.end(), PlainIsoForm(Name));
}

bool IsIsoFormOf(std::string_view Identifier, std::string_view Name, bool Whole, bool Collided) {
  const std::string_view Plain = IsoName(Identifier);
  // The name itself, but for its case: most names of a disc.
  if (Plain.size() == Name.size() &&
      std::equal(Plain.begin(), Plain.end(), Name.begin(),
                 [](char A, char B) { return AsciiUpperCase(A) == AsciiUpperCase(B); }))
    return true;
  const std::string Folded = Fold(Plain, false);
  const TSplit Id = SplitAt(Folded, Folded.rfind('.'));
  for (const TSplit& Split : NameSplits(Name))
    if (Agrees(Id, Plain.size(), Split, Whole, Collided)) return true;
  return false;
}
