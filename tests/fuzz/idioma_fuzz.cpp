// Any bytes as the language file, with the stored choice taken from the
// first byte: counting and listing the languages and building the text
// table must neither crash nor read out of bounds, and every name listed is
// UTF-8 of at most VEXA_MAX_NOMBRE_IDIOMA characters (not bytes: a name of
// 64 "ñ" is 128 bytes and a language). No display is opened, so a dialog or
// message the loader would show fails at once instead of waiting.
//
// The loader reads the language file beside the executable. Parallel jobs
// (-jobs=N) would all write that one file under each other's reads, so each
// process sees a directory of its own as the executable's (readlink of
// /proc/self/exe is wrapped at link time, see CMakeLists.txt) and removes it
// when it ends.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "vexa/idioma.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace {

int g_eleccion = -1;  // the choice last stored
std::string g_dir;    // this process's own directory

void remove_dir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

// Characters of a UTF-8 text, decoded strictly (no overlong form, no
// surrogate, nothing past U+10FFFF); -1 when it is no UTF-8.
long characters(const std::string& text) {
  long n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    char32_t cp = c;
    if (c >= 0xF0) {
      len = 4;
      cp = c & 0x07U;
    } else if (c >= 0xE0) {
      len = 3;
      cp = c & 0x0FU;
    } else if (c >= 0xC0) {
      len = 2;
      cp = c & 0x1FU;
    } else if (c >= 0x80) {
      return -1;
    }
    if (text.size() - i < len) return -1;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return -1;
      cp = (cp << 6) | (b & 0x3FU);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += len;
  }
  return n;
}

}  // namespace

extern "C" ssize_t __real_readlink(const char* path, char* buf, std::size_t size);

// The executable as if it lay in this process's directory.
extern "C" ssize_t __wrap_readlink(const char* path, char* buf, std::size_t size) {
  if (g_dir.empty() || std::strcmp(path, "/proc/self/exe") != 0) return __real_readlink(path, buf, size);
  const std::string exe = g_dir + "/idioma_fuzz";
  const std::size_t n = std::min(size, exe.size());
  std::memcpy(buf, exe.data(), n);
  return static_cast<ssize_t>(n);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/idioma_fuzz.XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) {
    std::perror(dir.c_str());
    std::abort();
  }
  g_dir = dir;
  std::atexit(remove_dir);
  if (Vexa_Ruta_Fichero_Idiomas() != g_dir + "/" + VEXA_FICHERO_IDIOMAS) {
    std::fprintf(stderr, "the language file is not in %s but at %s\n", g_dir.c_str(),
                 Vexa_Ruta_Fichero_Idiomas().c_str());
    std::abort();
  }
  // A settings store of its own too, away from the user's.
  ::setenv("XDG_CONFIG_HOME", (g_dir + "/config").c_str(), 1);
  NOMBRE_PROGRAMA = "ORB41 fuzz";
  VEXA_Idioma_RUSO = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Mostly a valid choice, now and then one that brings up the dialog.
  const int eleccion = data[0] % 4;
  if (eleccion != g_eleccion) {
    plat::registry::write_string("SOFTWARE\\" + NOMBRE_PROGRAMA + "\\Language", "Language", std::to_string(eleccion));
    g_eleccion = eleccion;
  }
  {
    std::ofstream f(Vexa_Ruta_Fichero_Idiomas(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  int numero = 0;
  Vexa_NumeroDeIdiomas(numero);
  std::vector<std::string> nombres;
  Vexa_ObtenerIdiomas(nombres);
  if (numero < 0 || nombres.size() > static_cast<std::size_t>(VEXA_MAX_IDIOMAS) ||
      nombres.size() > static_cast<std::size_t>(numero)) {
    std::abort();
  }
  for (const auto& n : nombres) {
    const long chars = characters(n);
    if (chars < 0 || chars > static_cast<long>(VEXA_MAX_NOMBRE_IDIOMA)) std::abort();
  }

  if (Vexa_AsignarIdioma()) {
    if (eleccion < 1 || eleccion > numero) std::abort();
    const int textos = Vexa_Numero_Etiquetas();
    std::size_t total = 0;
    for (int i = -1; i <= textos; ++i) total += etiqueta(i).size();
    if (!etiqueta(textos).empty() || !etiqueta(-1).empty()) std::abort();
    (void)total;
  }
  return 0;
}
