#include "media/containers/container_text.h"

std::string ContainerText(TSourceFile& File) {
  std::string Text;
  if (File.Size() > MaxContainerText) return Text;
  Text.resize(size_t(File.Size()));
  Text.resize(File.ReadAt(0, Text.data(), Text.size()));
  if (Text.find('\0') != std::string::npos) Text.clear();
  return Text;
}
