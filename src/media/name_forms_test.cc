#include "media/name_forms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Joliet names as genisoimage and xorriso mastered them from whole names,
// and names that are no such form.
TEST(NameForms, JolietForms) {
  const std::string A70 = std::string(70, 'a'), C63 = std::string(63, 'c');
  const std::string Smile = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  struct TCase {
    const char* Label;
    std::string Joliet, Name;
    bool Agrees;
  };
  const TCase Cases[] = {
      {"the same name", "Kick.smp", "Kick.smp", true},
      {"both tools: * / : ; ? \\ made _, blanks kept", "st_r q_c_l_s_b.smp", "st*r q?c:l;s\\b.smp",
       true},
      {"cut to 64 units", std::string(64, 'a'), A70 + "1", true},
      {"-joliet-long: cut to 103 units", std::string(103, 'b'), std::string(110, 'b'), true},
      {"xorriso: cut names that collided, their tails numbered", std::string(63, 'a') + "0",
       A70 + "1", true},
      {"xorriso: a character beyond UCS-2 made _", C63 + "_x", C63 + Smile + "x", true},
      {"xorriso: the cut inside such a character", C63 + "_", C63 + Smile + "x", true},
      {"a character beyond UCS-2 kept, as other tools keep it", Smile + ".smp", Smile + ".smp",
       true},
      {"a Rock Ridge name in code page 1252", "caf\xC3\xA9.smp", "caf\xE9.smp", true},
      {"the case differs", "kick.smp", "Kick.smp", false},
      {"a whole name is no start of another", "Kit", "Kit1", false},
      {"another name", "Kit1", "Kit3", false},
      {"64 units of another name", std::string(64, 'a'), std::string(70, 'b'), false},
      {"a tail of digits where nothing was cut", "Kit0", "Kit1", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(IsJolietFormOf(Case.Joliet, Case.Name), Case.Agrees);
  }
  // Only the lengths at which the tools cut leave a name in doubt.
  EXPECT_TRUE(IsWholeJolietName(std::string(63, 'a')));
  EXPECT_FALSE(IsWholeJolietName(std::string(64, 'a')));
  EXPECT_FALSE(IsWholeJolietName(std::string(62, 'a') + Smile));
  EXPECT_TRUE(IsWholeJolietName(std::string(102, 'a')));
  EXPECT_FALSE(IsWholeJolietName(std::string(103, 'a')));
}

// ISO-9660 identifiers as genisoimage and xorriso mastered them, at level
// 1, at levels 2 and 3 (and with -l, alike), with the collision digits of
// each where names of a folder collided, and identifiers that are no form
// of the name.
TEST(NameForms, IsoForms) {
  const std::string Long = "abcdefghijklmnopqrstuvwxyz0123456789abcdefgh";
  struct TCase {
    const char* Label;
    std::string Identifier, Name;
    bool Agrees;
    bool Collided = false;  // the name's plain forms collided in its folder
    bool Whole = true;
  };
  const TCase Cases[] = {
      {"level 1: upper case, the base cut to 8", "KITCOPYO", "KitCopyOne", true},
      {"level 1: the last dot separates, in a folder's name too", "MY_KIT.V2", "My.Kit.v2", true},
      {"level 1: the extension cut to 3", "AVERYVER.EXT;1", "averyveryverylongfilename.extension",
       true},
      {"level 1: blanks and signs made _", "A_B_C_D_.;1", "a b-c+d~e", true},
      {"genisoimage: a leading dot made _", "_HIDDEN.;1", ".hidden", true},
      {"xorriso: a folder's leading dot kept", ".KIT", ".kit", true},
      {"xorriso, level 2: a file's leading dot kept", ".HIDDEN;1", ".hidden", true},
      {"genisoimage: a folder's final dot kept", "D_NOEXT.", "d_noext.", true},
      {"genisoimage: the dot before a final one", "DOTEND.DIR_;1", "dotend.dir.", true},
      {"xorriso: a final dot ends the base", "DOTEND_D.;1", "dotend.dir.", true},
      {"xorriso, level 2: a final dot made _", "NOEXT_.;1", "noext.", true},
      {"genisoimage: .tar.gz as .TGZ", "X.TGZ;1", "x.tar.gz", true},
      {"xorriso: .tar.gz as it is", "X_TAR.GZ;1", "x.tar.gz", true},
      {"genisoimage: each byte beyond ASCII made _", "__BER.SMP;1",
       "\xC3\x9C"
       "ber.smp",
       true},
      {"xorriso: each character beyond ASCII made _", "_BER.SMP;1",
       "\xC3\x9C"
       "ber.smp",
       true},
      {"level 2: cut to 31 with the extension", "ABCDEFGHIJKLMNOPQRSTU.EXTENSION;1",
       Long + ".extension", true},
      {"genisoimage, level 2: a folder's name cut to 31, its extension lost",
       "D_ABCDEFGHIJKLMNOPQRSTUVWXYZ012", "d_" + Long + ".extension", true},
      {"level 4: the name as it is", ".hidden.smp", ".hidden.smp", true},
      {"genisoimage, level 1: the base cut to 5 and three digits", "KITCO000", "KitCopyTwo", true,
       true},
      {"genisoimage: three digits after a short base", "AB000", "ab", true, true},
      {"genisoimage, level 2: three digits after 28 characters", "D_ABCDEFGHIJKLMNOPQRSTUVWXYZ000",
       "d_" + Long + ".extensio2", true, true},
      {"xorriso, level 1: a digit for the last character", "KITCOPY0", "KitCopyThree", true, true},
      {"xorriso, level 1: two digits where one would collide", "KITCOP01", "KitCopy10", true, true},
      {"xorriso, level 1: with the extension", "ABCDEFG0.EXT;1", Long + ".extension", true, true},
      {"xorriso, level 2: a digit after a short base", "AB_0", "Ab.", true, true},
      {"xorriso, level 2: a digit after 26 characters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1.EXT;1",
       Long + ".extension", true, true},
      {"a Joliet name that may be cut: any extension", "AAAAAAAA.SMP;1", std::string(64, 'a'), true,
       false, false},
      {"another name", "KIT3", "Kit1", false, true},
      {"another base of the same start", "KITCOPYT", "KitCopyOne", false},
      {"collision digits where no names collided", "KITCO000", "KitCopyOne", false},
      {"a base cut short of 8", "KITCOP", "KitCopyOne", false},
      {"another extension", "KICK.WAV;1", "Kick.smp", false},
      {"an extension cut short of 3", "KICK.S;1", "Kick.smp", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(IsIsoFormOf(Case.Identifier, Case.Name, Case.Whole, Case.Collided), Case.Agrees);
  }
}

// The names of a folder whose plain forms collide: "KitCopyTwo" and
// "KitCopyThree" are both "KITCOPYT" at level 1, and names alike in their
// first 8 characters collide at every level.
TEST(NameForms, Collisions) {
  const TIsoCollisions Collisions({"KitCopyOne", "KitCopyTwo", "KitCopyThree", "Kit"});
  EXPECT_FALSE(Collisions.Collided("KitCopyOne"));
  EXPECT_TRUE(Collisions.Collided("KitCopyTwo"));
  EXPECT_TRUE(Collisions.Collided("KitCopyThree"));
  EXPECT_FALSE(Collisions.Collided("Kit"));
}

}  // namespace
