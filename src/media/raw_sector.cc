#include "media/raw_sector.h"

#include <cstring>

#include "os/byte_order.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOLVANE_EDC_FOLDS 1
#endif

namespace {

// ---- The EDC ----------------------------------------------------------

// x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, its bits reversed: the
// CRC runs least significant bit first, from zero, with nothing added at
// the end.
constexpr uint32_t EdcPolynomial = 0xD8018001;
// Bytes taken in one step of the sliced CRC.
constexpr size_t EdcSlice = 16;

// Table[0] is the CRC of each byte; Table[K] the same byte followed by K
// zero bytes, so that 16 bytes are folded into the CRC at once.
struct TEdcTables {
  uint32_t Table[EdcSlice][256];
};

constexpr TEdcTables MakeEdcTables() {
  TEdcTables T{};
  for (uint32_t Byte = 0; Byte < 256; ++Byte) {
    uint32_t Crc = Byte;
    for (int Bit = 0; Bit < 8; ++Bit) Crc = Crc & 1 ? Crc >> 1 ^ EdcPolynomial : Crc >> 1;
    T.Table[0][Byte] = Crc;
  }
  for (size_t K = 1; K < EdcSlice; ++K)
    for (size_t Byte = 0; Byte < 256; ++Byte) {
      const uint32_t Previous = T.Table[K - 1][Byte];
      T.Table[K][Byte] = Previous >> 8 ^ T.Table[0][Previous & 0xFF];
    }
  return T;
}

constexpr TEdcTables Edc = MakeEdcTables();

// The EDC of Length bytes from Crc on, 16 bytes a step.
uint32_t SliceEdc(uint32_t Crc, const uint8_t* Bytes, size_t Length) {
  const auto& T = Edc.Table;
  for (; Length >= EdcSlice; Bytes += EdcSlice, Length -= EdcSlice) {
    const uint32_t A = Crc ^ ReadLittleEndian32(Bytes);
    const uint32_t B = ReadLittleEndian32(Bytes + 4);
    const uint32_t C = ReadLittleEndian32(Bytes + 8);
    const uint32_t D = ReadLittleEndian32(Bytes + 12);
    Crc = T[15][A & 0xFF] ^ T[14][A >> 8 & 0xFF] ^ T[13][A >> 16 & 0xFF] ^ T[12][A >> 24] ^
          T[11][B & 0xFF] ^ T[10][B >> 8 & 0xFF] ^ T[9][B >> 16 & 0xFF] ^ T[8][B >> 24] ^
          T[7][C & 0xFF] ^ T[6][C >> 8 & 0xFF] ^ T[5][C >> 16 & 0xFF] ^ T[4][C >> 24] ^
          T[3][D & 0xFF] ^ T[2][D >> 8 & 0xFF] ^ T[1][D >> 16 & 0xFF] ^ T[0][D >> 24];
  }
  for (; Length > 0; ++Bytes, --Length) Crc = Crc >> 8 ^ T[0][(Crc ^ *Bytes) & 0xFF];
  return Crc;
}

#ifdef TOLVANE_EDC_FOLDS
// With the processor's carry-less multiply, 64 bytes are folded at a
// time. A block of 16 bytes, loaded least significant byte first, holds
// the coefficients of x^127 (bit 0) down to x^0 (bit 127), as the CRC
// takes the bits; replacing a block R by R * x^D mod P, added to the block
// D bits further on, leaves the message's remainder as it was. Each
// 64-bit half of R is multiplied by one constant; the multiply of two
// such halves gives their product times x, so the constant for the half
// of x^64 and above is x^(D + 63) mod P, that for the other x^(D - 1).
// The last block and the bytes after it are taken by the table.

// The 64-bit half that stands for x^N mod P, its x^0 at bit 63.
constexpr uint64_t FoldConstant(unsigned N) {
  uint64_t Remainder = 1;
  for (unsigned I = 0; I < N; ++I) {
    Remainder <<= 1;
    if (Remainder >> 32 & 1) Remainder ^= 0x18001801B;  // x^32 + x^31 + ... + x + 1
  }
  uint64_t Half = 0;
  for (unsigned Degree = 0; Degree < 32; ++Degree)
    if (Remainder >> Degree & 1) Half |= uint64_t(1) << (63 - Degree);
  return Half;
}

// Bytes the folding takes in one step, and the fewest it is used for.
constexpr size_t FoldStep = 64;

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i Block, __m128i By) {
  return _mm_xor_si128(_mm_clmulepi64_si128(Block, By, 0x00),
                       _mm_clmulepi64_si128(Block, By, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* Bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes));
}

// The constants that move a block 128 bits (16 bytes) on.
__attribute__((target("pclmul,sse2"))) inline __m128i By128() {
  return _mm_set_epi64x(int64_t(FoldConstant(127)), int64_t(FoldConstant(191)));
}

// The EDC of a folding's last steps: X, the block folded so far, which
// the Length bytes at Bytes follow. Their blocks of 16 are folded into X
// one by one, and the last block and the bytes after it are taken by the
// table.
__attribute__((target("pclmul,sse2"))) inline uint32_t FinishFold(__m128i X, const uint8_t* Bytes,
                                                                  size_t Length) {
  for (; Length >= 16; Bytes += 16, Length -= 16) X = _mm_xor_si128(Fold(X, By128()), Load(Bytes));
  uint8_t Last[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Last), X);
  return SliceEdc(SliceEdc(0, Last, sizeof Last), Bytes, Length);
}

// The EDC of Length bytes, at least FoldStep.
__attribute__((target("pclmul,sse2"))) uint32_t FoldEdc(const uint8_t* Bytes, size_t Length) {
  const __m128i By512 = _mm_set_epi64x(int64_t(FoldConstant(511)), int64_t(FoldConstant(575)));
  __m128i X0 = Load(Bytes), X1 = Load(Bytes + 16), X2 = Load(Bytes + 32), X3 = Load(Bytes + 48);
  for (Bytes += FoldStep, Length -= FoldStep; Length >= FoldStep;
       Bytes += FoldStep, Length -= FoldStep) {
    X0 = _mm_xor_si128(Fold(X0, By512), Load(Bytes));
    X1 = _mm_xor_si128(Fold(X1, By512), Load(Bytes + 16));
    X2 = _mm_xor_si128(Fold(X2, By512), Load(Bytes + 32));
    X3 = _mm_xor_si128(Fold(X3, By512), Load(Bytes + 48));
  }
  __m128i X = _mm_xor_si128(Fold(X0, By128()), X1);
  X = _mm_xor_si128(Fold(X, By128()), X2);
  X = _mm_xor_si128(Fold(X, By128()), X3);
  return FinishFold(X, Bytes, Length);
}

bool CanFold() {
  static const bool HasClmul = __builtin_cpu_supports("pclmul");
  return HasClmul;
}

// With the 256-bit carry-less multiply the same folding takes 128 bytes a
// step: each 16-byte lane of four 32-byte blocks moves 1024 bits on. The
// four blocks are then folded into one 32 bytes apart, and its two lanes
// into one as above.
constexpr size_t WideFoldStep = 128;

__attribute__((target("vpclmulqdq,avx2"))) inline __m256i WideFold(__m256i Block, __m256i By) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(Block, By, 0x00),
                          _mm256_clmulepi64_epi128(Block, By, 0x11));
}

__attribute__((target("vpclmulqdq,avx2"))) inline __m256i WideLoad(const uint8_t* Bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Bytes));
}

// The EDC of Length bytes, at least WideFoldStep.
__attribute__((target("vpclmulqdq,avx2,pclmul"))) uint32_t WideFoldEdc(const uint8_t* Bytes,
                                                                       size_t Length) {
  const __m256i By1024 =
      _mm256_set_epi64x(int64_t(FoldConstant(1023)), int64_t(FoldConstant(1087)),
                        int64_t(FoldConstant(1023)), int64_t(FoldConstant(1087)));
  const __m256i By256 = _mm256_set_epi64x(int64_t(FoldConstant(255)), int64_t(FoldConstant(319)),
                                          int64_t(FoldConstant(255)), int64_t(FoldConstant(319)));
  __m256i Y0 = WideLoad(Bytes), Y1 = WideLoad(Bytes + 32), Y2 = WideLoad(Bytes + 64),
          Y3 = WideLoad(Bytes + 96);
  for (Bytes += WideFoldStep, Length -= WideFoldStep; Length >= WideFoldStep;
       Bytes += WideFoldStep, Length -= WideFoldStep) {
    Y0 = _mm256_xor_si256(WideFold(Y0, By1024), WideLoad(Bytes));
    Y1 = _mm256_xor_si256(WideFold(Y1, By1024), WideLoad(Bytes + 32));
    Y2 = _mm256_xor_si256(WideFold(Y2, By1024), WideLoad(Bytes + 64));
    Y3 = _mm256_xor_si256(WideFold(Y3, By1024), WideLoad(Bytes + 96));
  }
  __m256i Y = _mm256_xor_si256(WideFold(Y0, By256), Y1);
  Y = _mm256_xor_si256(WideFold(Y, By256), Y2);
  Y = _mm256_xor_si256(WideFold(Y, By256), Y3);
  const __m128i X =
      _mm_xor_si128(Fold(_mm256_castsi256_si128(Y), By128()), _mm256_extracti128_si256(Y, 1));
  // The 256-bit registers' upper halves cleared, or the SSE code that runs
  // next (the byte swap, the interleave) would wait on them.
  _mm256_zeroupper();
  return FinishFold(X, Bytes, Length);
}

bool CanFoldWide() {
  static const bool HasWideClmul =
      __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2");
  return HasWideClmul;
}
#endif

// ---- The P and Q parity -----------------------------------------------
//
// The product code sees bytes 12-2351 as 1170 words of two bytes, word N
// at byte 12 + 2N, and works on the first bytes of the words and on the
// second bytes apart. Words 0-1031 (bytes 12-2075) are 24 rows of 43
// columns. The P code adds two rows (words 1032-1117): each column of 26
// words is a codeword. The Q code runs along 26 diagonals of those 26 rows
// (word 44 * I + 43 * D, modulo 1118, is element I of diagonal D), each
// with two words of its own (1118 + D and 1144 + D): 45 words a codeword.
// A codeword C of N bytes satisfies, over GF(2^8) with the field polynomial
// x^8 + x^4 + x^3 + x^2 + 1,
//   sum C[I] = 0  and  sum C[I] * a^(N - 1 - I) = 0,   a = 2.

constexpr size_t PColumns = 43;
constexpr size_t PLength = 26;  // 24 rows of the sector's words, 2 of parity
constexpr size_t QDiagonals = 26;
constexpr size_t QDataLength = 43;
constexpr size_t QLength = 45;
// Words of the P code's rows, which the diagonals run across; each
// element of a diagonal lies a row down and a column on from the last.
constexpr size_t QSpanWords = PColumns * PLength;
constexpr size_t QStep = PColumns + 1;
// The most passes of P and then Q corrections that fix something; one
// more must find every codeword right.
constexpr int MaxCorrectionPasses = 4;

// Multiplication by a.
constexpr uint8_t TimesA(uint8_t X) { return uint8_t(X << 1 ^ (X & 0x80 ? 0x1D : 0)); }

struct TGaloisTables {
  uint8_t Log[256];           // Log[a^K] = K; Log[0] is not used
  uint8_t OverOnePlusA[256];  // X / (1 + a)
};

constexpr TGaloisTables MakeGaloisTables() {
  TGaloisTables T{};
  uint8_t Exp[255] = {};
  uint8_t X = 1;
  for (size_t K = 0; K < 255; ++K, X = TimesA(X)) {
    Exp[K] = X;
    T.Log[X] = uint8_t(K);
  }
  // 1 + a = a^25, so X / (1 + a) = a^(log X - 25).
  const size_t LogOnePlusA = T.Log[1 ^ 2];
  for (size_t Y = 1; Y < 256; ++Y) T.OverOnePlusA[Y] = Exp[(T.Log[Y] + 255 - LogOnePlusA) % 255];
  return T;
}

constexpr TGaloisTables Galois = MakeGaloisTables();

// The byte Plane (0 or 1) of word Word of Sector.
inline uint8_t& WordByte(uint8_t* Sector, size_t Word, size_t Plane) {
  return Sector[HeaderAddressOffset + 2 * Word + Plane];
}

// The word of element I of each code's codeword.
inline size_t PWord(size_t Column, size_t I) { return PColumns * I + Column; }
inline size_t QWord(size_t Diagonal, size_t I) {
  return I < QDataLength ? (QStep * I + PColumns * Diagonal) % QSpanWords
                         : QSpanWords + (I - QDataLength) * QDiagonals + Diagonal;
}

// Fills the last two bytes of a codeword of N from the others: the first
// of them weighted by a, the last by 1.
template <size_t N>
void Complete(uint8_t (&Codeword)[N]) {
  uint8_t Sum = 0, Weighted = 0;
  for (size_t I = 0; I + 2 < N; ++I) {
    Sum ^= Codeword[I];
    Weighted = uint8_t(TimesA(Weighted) ^ Codeword[I]);
  }
  Weighted = TimesA(TimesA(Weighted));
  Codeword[N - 2] = Galois.OverOnePlusA[Sum ^ Weighted];
  Codeword[N - 1] = Sum ^ Codeword[N - 2];
}

enum class TCodewordState { Clean, Fixed, Failed };

// Corrects one wrong byte of a codeword of N bytes in place.
template <size_t N>
TCodewordState CorrectOne(uint8_t (&Codeword)[N]) {
  uint8_t Sum = 0, Weighted = 0;
  for (size_t I = 0; I < N; ++I) {
    Sum ^= Codeword[I];
    Weighted = uint8_t(TimesA(Weighted) ^ Codeword[I]);
  }
  if (Sum == 0 && Weighted == 0) return TCodewordState::Clean;
  if (Sum == 0 || Weighted == 0) return TCodewordState::Failed;
  // One error E at element I: Sum = E, Weighted = E * a^(N - 1 - I).
  const size_t Power = (Galois.Log[Weighted] + 255 - Galois.Log[Sum]) % 255;
  if (Power >= N) return TCodewordState::Failed;
  Codeword[N - 1 - Power] ^= Sum;
  return TCodewordState::Fixed;
}

// Every codeword of one code: Length bytes each, element I of codeword K
// at word WordOf(K, I).
template <size_t Count, size_t Length, typename TWordOf, typename TVisit>
void ForEachCodeword(uint8_t* Sector, TWordOf WordOf, TVisit Visit) {
  for (size_t K = 0; K < Count; ++K)
    for (size_t Plane = 0; Plane < 2; ++Plane) {
      uint8_t Codeword[Length];
      for (size_t I = 0; I < Length; ++I) Codeword[I] = WordByte(Sector, WordOf(K, I), Plane);
      if (Visit(Codeword))
        for (size_t I = 0; I < Length; ++I) WordByte(Sector, WordOf(K, I), Plane) = Codeword[I];
    }
}

// Fills the P parity, then the Q parity, of Sector (2352 bytes).
void EncodeParity(uint8_t* Sector) {
  auto Fill = [](auto& Codeword) {
    Complete(Codeword);
    return true;
  };
  ForEachCodeword<PColumns, PLength>(Sector, PWord, Fill);
  ForEachCodeword<QDiagonals, QLength>(Sector, QWord, Fill);
}

// Corrects Sector (2352 bytes) with its parity, a pass of P and then Q
// at a time, until no codeword is wrong; false when one stays wrong.
bool CorrectParity(uint8_t* Sector) {
  for (int Pass = 0; Pass <= MaxCorrectionPasses; ++Pass) {
    int Fixed = 0, Failed = 0;
    auto Correct = [&](auto& Codeword) {
      const TCodewordState State = CorrectOne(Codeword);
      Fixed += State == TCodewordState::Fixed;
      Failed += State == TCodewordState::Failed;
      return State == TCodewordState::Fixed;
    };
    ForEachCodeword<PColumns, PLength>(Sector, PWord, Correct);
    ForEachCodeword<QDiagonals, QLength>(Sector, QWord, Correct);
    if (Fixed == 0) return Failed == 0;
  }
  return false;
}

// ---- The sector -------------------------------------------------------

bool AllZero(const uint8_t* Bytes, size_t Length) {
  for (size_t I = 0; I < Length; ++I)
    if (Bytes[I] != 0) return false;
  return true;
}

bool EdcHolds(const uint8_t* Sector, size_t EdcOffset, size_t From) {
  return ReadLittleEndian32(Sector + EdcOffset) == ComputeEdc(Sector + From, EdcOffset - From);
}

// A sector with parity (mode 1, or mode 2 form 1) in Frame, which holds
// the sector from byte Start on: 0, or Mode2SectorStart for a 2336-byte
// frame.
struct TForm1Sector {
  uint8_t* Frame;
  size_t Start;
  bool Mode1;

  size_t EdcOffset() const { return Mode1 ? Mode1EdcOffset : Form1EdcOffset; }
  size_t EdcFrom() const { return Mode1 ? 0 : SubheaderOffset; }
  const uint8_t* At(size_t Offset) const { return Frame + (Offset - Start); }

  // The sector as the parity sees it, in Sector: a mode 2 header as zero.
  void CopyOut(uint8_t* Sector) const {
    std::memset(Sector, 0, RawSectorSize);
    const size_t From = Mode1 ? 0 : SubheaderOffset;
    std::memcpy(Sector + From, At(From), RawSectorSize - From);
  }
  // Back into the frame: all but the header in mode 2.
  void CopyIn(const uint8_t* Sector) const {
    const size_t From = Mode1 ? 0 : SubheaderOffset;
    std::memcpy(Frame + (From - Start), Sector + From, RawSectorSize - From);
  }

  TRawSectorCheck Check() const {
    const size_t Edc = EdcOffset();
    const uint32_t Stored = ReadLittleEndian32(At(Edc));
    if (Stored == 0 && AllZero(At(PParityOffset), PParitySize + QParitySize))
      return TRawSectorCheck::NoCheck;
    if (Stored == ComputeEdc(At(EdcFrom()), Edc - EdcFrom())) return TRawSectorCheck::Good;
    uint8_t Sector[RawSectorSize];
    CopyOut(Sector);
    if (!CorrectParity(Sector) || !EdcHolds(Sector, Edc, EdcFrom()))
      return TRawSectorCheck::Damaged;
    CopyIn(Sector);
    return TRawSectorCheck::Corrected;
  }

  void Encode() const {
    uint8_t Sector[RawSectorSize];
    CopyOut(Sector);
    if (Mode1) std::memset(Sector + Mode1ZeroOffset, 0, Mode1ZeroSize);
    WriteLittleEndian32(Sector + EdcOffset(),
                        ComputeEdc(Sector + EdcFrom(), EdcOffset() - EdcFrom()));
    EncodeParity(Sector);
    CopyIn(Sector);
  }
};

// The EDC of a form 2 sector, in a frame as above.
TRawSectorCheck CheckForm2(const uint8_t* Frame, size_t Start) {
  const uint32_t Stored = ReadLittleEndian32(Frame + (Form2EdcOffset - Start));
  if (Stored == 0) return TRawSectorCheck::NoCheck;
  return Stored == ComputeEdc(Frame + (SubheaderOffset - Start), Form2EdcOffset - SubheaderOffset)
             ? TRawSectorCheck::Good
             : TRawSectorCheck::Damaged;
}

// A mode 2 sector, its form told by the subheader at Frame[16 - Start].
TRawSectorCheck CheckMode2(uint8_t* Frame, size_t Start) {
  const uint8_t* Subheader = Frame + (SubheaderOffset - Start);
  const uint8_t* Submode = Frame + (SubmodeOffset - Start);
  const TForm1Sector Form1{Frame, Start, false};
  if (std::memcmp(Subheader, Subheader + SubheaderCopySize, SubheaderCopySize) == 0)
    return *Submode & SubmodeForm2 ? CheckForm2(Frame, Start) : Form1.Check();
  // The copies differ: only a check that holds takes the sector. Form 1's
  // parity covers the subheader and may restore it.
  const TRawSectorCheck AsForm1 = Form1.Check();
  if (AsForm1 == TRawSectorCheck::Good || AsForm1 == TRawSectorCheck::Corrected) return AsForm1;
  if ((Submode[0] | Submode[SubheaderCopySize]) & SubmodeForm2 &&
      CheckForm2(Frame, Start) == TRawSectorCheck::Good)
    return TRawSectorCheck::Good;
  return TRawSectorCheck::Damaged;
}

}  // namespace

uint32_t ComputeEdc(const uint8_t* Bytes, size_t Length) {
  uint32_t Edc = 0;
  if (!ComputeEdcBy(TEdcMethod::WideFold, Bytes, Length, &Edc) &&
      !ComputeEdcBy(TEdcMethod::Fold, Bytes, Length, &Edc))
    Edc = SliceEdc(0, Bytes, Length);
  return Edc;
}

bool ComputeEdcBy(TEdcMethod Method, const uint8_t* Bytes, size_t Length, uint32_t* Edc) {
  switch (Method) {
    case TEdcMethod::Table:
      *Edc = SliceEdc(0, Bytes, Length);
      return true;
#ifdef TOLVANE_EDC_FOLDS
    case TEdcMethod::Fold:
      if (Length < FoldStep || !CanFold()) return false;
      *Edc = FoldEdc(Bytes, Length);
      return true;
    case TEdcMethod::WideFold:
      if (Length < WideFoldStep || !CanFoldWide()) return false;
      *Edc = WideFoldEdc(Bytes, Length);
      return true;
#else
    case TEdcMethod::Fold:
    case TEdcMethod::WideFold:
      return false;
#endif
  }
  return false;
}

TRawSectorCheck CheckRawSector(uint8_t* Frame, TRawSectorKind Kind) {
  switch (Kind) {
    case TRawSectorKind::Mode1:
      if (std::memcmp(Frame, SyncPattern, SyncSize) != 0) return TRawSectorCheck::Damaged;
      return TForm1Sector{Frame, 0, true}.Check();
    case TRawSectorKind::Mode2:
      if (std::memcmp(Frame, SyncPattern, SyncSize) != 0) return TRawSectorCheck::Damaged;
      return CheckMode2(Frame, 0);
    case TRawSectorKind::Mode2Headerless:
      return CheckMode2(Frame, Mode2SectorStart);
  }
  return TRawSectorCheck::Damaged;
}

void EncodeRawSector(uint8_t* Frame, TRawSectorKind Kind) {
  const bool Mode1 = Kind == TRawSectorKind::Mode1;
  const size_t Start = Kind == TRawSectorKind::Mode2Headerless ? Mode2SectorStart : 0;
  if (!Mode1 && Frame[SubmodeOffset - Start] & SubmodeForm2) {
    WriteLittleEndian32(
        Frame + (Form2EdcOffset - Start),
        ComputeEdc(Frame + (SubheaderOffset - Start), Form2EdcOffset - SubheaderOffset));
    return;
  }
  TForm1Sector{Frame, Start, Mode1}.Encode();
}

std::optional<TRawHeader> ParseRawHeader(const uint8_t* Frame) {
  if (std::memcmp(Frame, SyncPattern, SyncSize) != 0) return std::nullopt;
  // A BCD byte's value; none for a byte that is no BCD.
  auto FromBcd = [](uint8_t Byte) -> std::optional<unsigned> {
    if ((Byte >> 4) > 9 || (Byte & 0x0F) > 9) return std::nullopt;
    return unsigned(Byte >> 4) * 10 + (Byte & 0x0F);
  };
  const std::optional<unsigned> Minutes = FromBcd(Frame[HeaderAddressOffset]),
                                Seconds = FromBcd(Frame[HeaderAddressOffset + 1]),
                                Frames = FromBcd(Frame[HeaderAddressOffset + 2]);
  if (!Minutes || !Seconds || !Frames || *Seconds >= 60 || *Frames >= SectorsPerSecond)
    return std::nullopt;
  return TRawHeader{uint32_t((*Minutes * 60 + *Seconds) * SectorsPerSecond + *Frames),
                    Frame[ModeByteOffset]};
}
