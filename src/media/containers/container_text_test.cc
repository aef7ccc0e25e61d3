#include "media/containers/container_text.h"

#include <gtest/gtest.h>

#include "media/memory_media.h"

namespace {

// A file of text is read whole; a larger one, or one with a zero byte,
// holds no text.
TEST(ContainerTextTest, TextUpToItsSize) {
  const std::string Largest(MaxContainerText, 'x');
  struct TCase {
    const char* Label;
    std::string File;
    std::string Text;
  };
  const TCase Cases[] = {
      {"a sheet", "FILE \"a.bin\" BINARY\r\n", "FILE \"a.bin\" BINARY\r\n"},
      {"the largest text", Largest, Largest},
      {"one byte more", Largest + "x", ""},
      {"a zero byte", std::string("TRACK\0MODE1", 11), ""},
      {"no bytes", "", ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TMemoryFile File(Case.File);
    EXPECT_EQ(ContainerText(File), Case.Text);
  }
}

}  // namespace
