#include "media/salvage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

// A file read through the salvage: see the policy in salvage.h.
class TSalvagedFile : public TSourceFile {
 public:
  TSalvagedFile(std::unique_ptr<TSourceFile> File, const TFailureUnit& Unit,
                std::shared_ptr<TSalvage> Salvage)
      : Inner(std::move(File)), Unit(SalvageUnit(Unit)), Salvage(std::move(Salvage)) {}

  uint64_t Size() const override { return Inner->Size(); }
  std::string LastReadError() const override { return Failure; }
  TFailureUnit FailureUnit() const override { return Unit; }
  // Every read is past the cache where the file has such a read.
  size_t ReadPastCache(uint64_t Position, void* Buffer, size_t Count) override {
    return ReadAt(Position, Buffer, Count);
  }
  std::optional<uint32_t> LastSessionStart() const override { return Inner->LastSessionStart(); }

  size_t ReadAt(uint64_t Position, void* Buffer, size_t Count) override {
    Failure.clear();
    size_t Done = 0;
    try {
      Read(Position, static_cast<uint8_t*>(Buffer), Count, &Done);
    } catch (...) {
      // Out of memory for the buffer or the damage map: the bytes read so
      // far stand.
      Failure = std::strerror(ENOMEM);
    }
    return Done;
  }

 private:
  // Reads as ReadAt does, counting the bytes read in *Done.
  void Read(uint64_t Position, uint8_t* Out, size_t Count, size_t* DoneSoFar) {
    size_t& Done = *DoneSoFar;
    const uint64_t Bytes = Unit.Bytes;
    uint64_t AloneUntil = 0;  // after a read that failed, units are read alone up to here
    while (Done < Count) {
      const uint64_t At = Position + Done;
      const uint64_t Index = At / Bytes;
      if (const std::string* Known = Damage.Reason(Index)) {
        Failure = *Known;
        break;
      }
      if (At < AloneUntil || Damage.RunBefore(Index) > 0) {
        const size_t Wanted = size_t(std::min<uint64_t>(Count - Done, (Index + 1) * Bytes - At));
        const size_t Got = ReadAlone(Index, At, Out + Done, Wanted);
        Done += Got;
        if (Got < Wanted) break;  // the unit does not read, or the file ends in it
        continue;
      }
      // A long read, up to the next unit known bad.
      const uint64_t Next = Damage.NextFrom(Index);
      const size_t Span = size_t(
          std::min<uint64_t>(Count - Done, Next == UINT64_MAX ? UINT64_MAX : Next * Bytes - At));
      const size_t Got = ReadLong(At, Out + Done, Span);
      Done += Got;
      if (Got == Span) continue;
      if (Inner->LastReadError().empty()) break;  // the file ends here
      const uint64_t Failed = At + Got;
      AloneUntil = std::min<uint64_t>(At + Span, Failed - Failed % Bytes + LongReadBytes);
      Salvage->Tell();
    }
  }

  // Reads Span bytes at At into Out in long reads: past the cache, through
  // the salvage's buffer, where the file has such a read (whole units at
  // a time, as that read takes them), else straight through the cache.
  // Short where a read failed or the file ends, which the inner file's
  // reason tells apart.
  size_t ReadLong(uint64_t At, uint8_t* Out, size_t Span) {
    uint8_t* Through = Unit.PastCache ? Salvage->Buffer() : nullptr;
    if (!Through) return Inner->ReadAt(At, Out, Span);
    const uint64_t Bytes = Unit.Bytes;
    const uint64_t Last = (At + Span + Bytes - 1) / Bytes * Bytes;
    size_t Done = 0;
    while (Done < Span) {
      const uint64_t From = At + Done, Start = From - From % Bytes;
      const size_t Length = size_t(std::min<uint64_t>(LongReadBytes, Last - Start));
      const size_t Got = Inner->ReadPastCache(Start, Through, Length);
      const size_t Skip = size_t(From - Start);
      const size_t Held = Got > Skip ? std::min(Got - Skip, Span - Done) : 0;
      std::memcpy(Out + Done, Through + Skip, Held);
      Done += Held;
      if (Got < Length) break;
    }
    return Done;
  }

  // Reads unit Index alone, up to its tries, and puts its Wanted bytes
  // from At on into Out. Returns the bytes held: Wanted, fewer where the
  // file ends, and none when the unit does not read, which is then known
  // bad.
  size_t ReadAlone(uint64_t Index, uint64_t At, uint8_t* Out, size_t Wanted) {
    uint8_t* Scratch = Salvage->Buffer();
    if (!Scratch) {
      // No memory to read a unit into: as the file reads.
      const size_t Got = Inner->ReadAt(At, Out, Wanted);
      if (Got < Wanted) Failure = Inner->LastReadError();
      return Got;
    }
    const uint64_t Start = Index * Unit.Bytes;
    const size_t Skip = size_t(At - Start);
    const int Tries = Damage.RunBefore(Index) >= RunToTryOnce ? 1 : ReadTries;
    Salvage->CountTried();
    bool Read = false;
    size_t Got = 0;
    for (int Try = 0; Try < Tries && !Read; ++Try) {
      Got = Unit.PastCache ? Inner->ReadPastCache(Start, Scratch, Unit.Bytes)
                           : Inner->ReadAt(Start, Scratch, Unit.Bytes);
      Read = Got >= Skip + Wanted || Inner->LastReadError().empty();
      Salvage->Tell();
    }
    if (Read) {
      const size_t Held = Got > Skip ? std::min(Got - Skip, Wanted) : 0;
      std::memcpy(Out, Scratch + Skip, Held);
      return Held;
    }
    Failure = Inner->LastReadError();
    Damage.Add(Index, Failure);
    Salvage->CountLost();
    Salvage->Tell();
    return 0;
  }

  std::unique_ptr<TSourceFile> Inner;
  TFailureUnit Unit;
  std::shared_ptr<TSalvage> Salvage;
  TDamageMap Damage;
  std::string Failure;  // of the last read
};

}  // namespace

TFailureUnit SalvageUnit(const TFailureUnit& Given) {
  if (Given.Bytes > 0 && Given.Bytes <= MaxFailureUnit) return Given;
  return {MaxFailureUnit, false};
}

const std::string* TDamageMap::Reason(uint64_t Unit) const {
  auto It = Runs.upper_bound(Unit);
  if (It == Runs.begin()) return nullptr;
  --It;
  return Unit < It->second.End ? &It->second.Reason : nullptr;
}

uint64_t TDamageMap::NextFrom(uint64_t Unit) const {
  const auto It = Runs.upper_bound(Unit);
  if (It != Runs.begin() && Unit < std::prev(It)->second.End) return Unit;
  return It == Runs.end() ? UINT64_MAX : It->first;
}

uint64_t TDamageMap::RunBefore(uint64_t Unit) const {
  if (Unit == 0) return 0;
  auto It = Runs.upper_bound(Unit - 1);
  if (It == Runs.begin()) return 0;
  --It;
  return Unit - 1 < It->second.End ? Unit - It->first : 0;
}

void TDamageMap::Add(uint64_t Unit, const std::string& Reason) {
  if (this->Reason(Unit)) return;
  // Joined to the runs it touches that failed alike.
  uint64_t First = Unit, End = Unit + 1;
  const auto After = Runs.find(Unit + 1);
  if (After != Runs.end() && After->second.Reason == Reason) {
    End = After->second.End;
    Runs.erase(After);
  }
  const auto It = Runs.upper_bound(Unit);
  if (It != Runs.begin()) {
    const auto Before = std::prev(It);
    if (Before->second.End == Unit && Before->second.Reason == Reason) {
      First = Before->first;
      Runs.erase(Before);
    }
  }
  Runs.emplace(First, TRun{End, Reason});
}

uint8_t* TSalvage::Buffer() {
  if (!Bytes) Bytes = std::make_unique<TAlignedBuffer>(LongReadBytes);
  return Bytes->Data();
}

std::unique_ptr<TSourceFile> SalvagedFile(std::unique_ptr<TSourceFile> File,
                                          const TFailureUnit& Unit,
                                          std::shared_ptr<TSalvage> Salvage) {
  if (!Salvage) Salvage = std::make_shared<TSalvage>();
  return std::make_unique<TSalvagedFile>(std::move(File), Unit, std::move(Salvage));
}
