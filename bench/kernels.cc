// Google Benchmark figures for the two loops that touch every data byte:
// the byte swap of a loaded sample and the interleave of a stereo pair.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <sstream>
#include <vector>

#include "memory_media.h"
#include "sample/byte_order.h"
#include "sample/sample.h"
#include "sample/synth.h"
#include "wav/wav.h"

namespace {

void BmSwapBytes16(benchmark::State& State) {
  std::vector<uint8_t> Buffer(size_t(State.range(0)));
  std::iota(Buffer.begin(), Buffer.end(), uint8_t(0));
  for (auto _ : State) {
    SwapBytes16(Buffer.data(), Buffer.size());
    benchmark::DoNotOptimize(Buffer.data());
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Buffer.size()));
}
// A buffer that stays in the cache, and one of a long sample that does not.
BENCHMARK(BmSwapBytes16)->Name("SwapBytes16")->Arg(256 << 10)->Arg(16 << 20);

// A stereo pair of Bytes per half, loaded from an in-memory disc the way
// the converter loads one.
struct TPair {
  TMemoryMedia Media;
  std::ostringstream Console;
  TWavHeader Header = WavHeaderTemplate();
  std::unique_ptr<TAxkSample> Left;
  std::unique_ptr<uint8_t[]> LeftData;  // the loaded left half, kept for each round
  uint32_t Length = 0;

  explicit TPair(size_t Bytes) {
    TSynthSample S;
    S.Samples = SineTone(440, 44100, Bytes / 2);
    S.SampleName = "PAIR          -L";
    Media.AddFile("/disc/F007", BuildSampleFile(S));
    S.SampleName = "PAIR          -R";
    Media.AddFile("/disc/F008", BuildSampleFile(S));
    Left = std::make_unique<TAxkSample>(TSampleContext{&Media, &Console, &Header}, "/disc/F007");
    Length = Left->DataLength;
    LeftData.reset(new uint8_t[Length]);
    std::memcpy(LeftData.get(), Left->Data.get(), Length);
  }
  // Puts the left half back as it was after loading.
  void Reset() {
    Left->Data.reset(new uint8_t[Length]);
    std::memcpy(Left->Data.get(), LeftData.get(), Length);
    Left->DataLength = Length;
  }
};

void BmInterleaveStereo(benchmark::State& State) {
  TPair Pair(size_t(State.range(0)));
  if (!Pair.Left->Stereo) State.SkipWithError("the halves did not pair");
  for (auto _ : State) {
    State.PauseTiming();
    Pair.Reset();
    State.ResumeTiming();
    benchmark::DoNotOptimize(InterleaveStereo(*Pair.Left));
    benchmark::ClobberMemory();
  }
  // Every byte of both halves goes into the two-channel buffer.
  State.SetBytesProcessed(int64_t(State.iterations()) * 2 * int64_t(Pair.Length));
}
BENCHMARK(BmInterleaveStereo)->Name("InterleaveStereo")->Arg(256 << 10)->Arg(16 << 20);

}  // namespace

BENCHMARK_MAIN();
