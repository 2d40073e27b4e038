// A library that leaves a file behind when it is loaded: with it the
// database tests show that no setting and no file makes the program load a
// library it did not choose. The file is the one ORB_MARCADOR_CARGA names.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void al_cargar() {
  const char* ruta = std::getenv("ORB_MARCADOR_CARGA");
  if (ruta == nullptr) return;
  const int fd = ::open(ruta, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace
