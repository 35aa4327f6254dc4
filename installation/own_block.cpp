#include "installation/own_block.h"

#include "installation/installation_block.h"

namespace zelmora {

// Defined in a source CMake writes (installation/embedded_block.cpp.in):
// the block of the build's settings, or, in the archive's programs, one
// that carries none.
extern char g_installation_block[];

std::string OwnBlockBytes() {
  // The array is not const and is read through a volatile pointer, so the
  // compiler can neither fold what it knew at build time into this code nor
  // drop the bytes from the image: a configured copy of the program must
  // read what `configure` wrote into its file.
  const volatile char* block = g_installation_block;
  std::string bytes(kInstallationBlockSize, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = block[i];
  return bytes;
}

}  // namespace zelmora
