// tolvane: converts the sample files of Yamaha A-series sampler CD-ROMs
// into RIFF WAVE files.
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "os/console.h"
#include "os/target.h"
#include "run/run.h"

namespace {

// The program's console: a stream whose text goes out through the
// system's console writer, a buffer at a time and whenever it is flushed.
class TConsoleStream : public std::streambuf {
 public:
  explicit TConsoleStream(TStandardStream Which) : Writer(Which), Stream(this) {
    setp(Buffer, Buffer + sizeof Buffer);
  }
  ~TConsoleStream() override { sync(); }
  std::ostream& Out() { return Stream; }

 protected:
  int_type overflow(int_type C) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(C, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(C);
      pbump(1);
    }
    return traits_type::not_eof(C);
  }
  int sync() override {
    const bool Written = Writer.Write({pbase(), size_t(pptr() - pbase())});
    setp(Buffer, Buffer + sizeof Buffer);
    return Written ? 0 : -1;
  }

 private:
  TConsoleWriter Writer;
  char Buffer[4096];
  std::ostream Stream;
};

// The program's console input: a stream over the system's console reader.
// An end of the input ends the read it meets; the stream reads again once
// the run clears its state, as it does at a console, where the user ends
// one answer so (Ctrl+Z then Enter on Windows) and may type the next.
class TConsoleInput : public std::streambuf {
 public:
  TConsoleInput() : Stream(this) {}
  std::istream& In() { return Stream; }

 protected:
  int_type underflow() override {
    const size_t Got = Reader.Read(Buffer, sizeof Buffer);
    if (Got == 0) return traits_type::eof();
    setg(Buffer, Buffer, Buffer + Got);
    return traits_type::to_int_type(Buffer[0]);
  }

 private:
  TConsoleReader Reader;
  char Buffer[4096];
  std::istream Stream;
};

}  // namespace

int main(int argc, char** argv) {
  RemoveTemporaryOnInterrupt();
  const std::vector<std::string> Args = CommandLineArguments(argc, argv);
  TConsoleStream Output(TStandardStream::Output), Error(TStandardStream::Error);
  TConsoleInput Input;
  TRunState State(Output.Out(), Input.In());
  State.Err = &Error.Out();
  State.OutIsTerminal = StandardOutputIsTerminal();
  State.InIsTerminal = StandardInputIsTerminal();
  State.StatusPlace = StandardErrorStatusPlace();
  State.OwnConsole = StartedOnOwnConsole();
  return RunProgram(State, Args);
}
