#include "vexa/copia_ftp.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/ftp.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/utilidades.h"

namespace ui = plat::ui;
namespace ftp = plat::ftp;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPregunta =
    "Do you really want to use the FTP connection to upload/download your database?\nIf not sure, answer NO.";
constexpr std::size_t kMaxArchivo = 207;
// The archiver's time limit for one run.
constexpr double kLimiteArchivadorS = 600.0;

int fallo(const std::string& paso, const std::string& detalle = {}) {
  ui::set_mouse_cursor(ui::kCursorDefault);
  std::string texto = "The backup failed: " + paso + ".";
  if (!detalle.empty()) texto += "\n" + detalle;
  texto += "\nThe database and the server's copy are unchanged.";
  ui::message_popup(VEXA_FTP_TITULO, texto);
  return -1;
}

bool caracter_prohibido(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f || c == '"' || c == '\'';
}

bool archivo_valido(const std::string& archivo) {
  if (archivo.size() < 5 || archivo.size() > kMaxArchivo || archivo.front() == '-') return false;
  if (archivo[archivo.size() - 4] != '.' || archivo.find('/') != std::string::npos) return false;
  return std::none_of(archivo.begin(), archivo.end(), caracter_prohibido);
}

bool carpeta_valida(const std::string& carpeta) {
  if (carpeta.empty()) return true;
  if (carpeta.front() == '/' || carpeta.front() == '-') return false;
  if (std::any_of(carpeta.begin(), carpeta.end(), caracter_prohibido)) return false;
  for (const auto& parte : fs::path(carpeta)) {
    if (parte == "..") return false;
  }
  return true;
}

std::string ajuste(const char* nombre, const std::string& por_defecto, bool& hay) {
  std::string valor;
  hay = Vexa_GEN_Leer_char_REG("FTP", nombre, valor) == 0;
  return hay ? valor : por_defecto;
}

std::string ajuste(const char* nombre, const std::string& por_defecto) {
  bool hay = false;
  return ajuste(nombre, por_defecto, hay);
}

// A dword setting; 0 or unset gives the default.
unsigned ajuste_numero(const char* nombre, unsigned por_defecto) {
  unsigned valor = 0;
  if (Vexa_GEN_Leer_int_REG("FTP", nombre, valor) != 0 || valor == 0) return por_defecto;
  return valor;
}

constexpr std::uint64_t kMega = std::uint64_t {1} << 20;

std::string en_mb(std::uint64_t bytes) {
  char texto[48];
  std::snprintf(texto, sizeof texto, "%.1f MB", static_cast<double>(bytes) / static_cast<double>(kMega));
  return texto;
}

constexpr int kArchivadorParado = 1;  // stopped at the file size it may write

// The archiver's run: 0, kArchivadorParado, or -1 for any other failure.
// Files it writes may grow to `max_fichero` bytes (0: no bound); its
// standard output goes to `salida` when given.
int archivar(const std::string& archivador, const std::vector<std::string>& argumentos, std::uint64_t max_fichero = 0,
             std::string* salida = nullptr) {
  int estado = -1;
  plat::sys::RunBounds limites;
  limites.output = salida;
  limites.max_file_bytes = max_fichero;
  const int rc = plat::sys::run_program(archivador, argumentos, estado, kLimiteArchivadorS, limites);
  if (max_fichero > 0 && estado == 128 + SIGXFSZ) return kArchivadorParado;
  return rc == plat::sys::kOk && estado == 0 ? 0 : -1;
}

// The step a failed FTP call names: the connection's own failures show up at
// the first command.
std::string paso_ftp(int rc, const std::string& paso) {
  switch (rc) {
    case ftp::kLoginFailed: return "logging in to the FTP server";
    case ftp::kTlsFailed: return "setting up a secure connection to the FTP server";
    case ftp::kConnectFailed:
    case ftp::kTimedOut: return "connecting to the FTP server";
    default: return paso;
  }
}

struct Trabajo {
  std::string archivo;  // the database file's name
  std::string zip;      // the archive's name
  std::string carpeta;  // the folder that holds both
  std::string archivador;
  ftp::Account cuenta;
  std::uint64_t max_desempaque = 0;  // bytes the archive may unpack to
  std::string temporal;              // the archive's temporary local name
  std::string temporal_remoto;
};

// Which bound stopped a transfer; empty for another failure.
std::string limite_superado(int rc, const Trabajo& t) {
  switch (rc) {
    case ftp::kSizeLimit:
      return "The archive is larger than the download limit of " +
             en_mb(static_cast<std::uint64_t>(t.cuenta.max_download_bytes)) + " (setting MaxDownloadMB).";
    case ftp::kTooSlow:
      return "The transfer moved fewer than " + std::to_string(t.cuenta.min_rate_bytes) + " bytes a second over " +
             std::to_string(t.cuenta.min_rate_window_s) + " s (settings MinRate and MinRateWindow).";
    case ftp::kTimeLimit:
      return "The transfer went on past its time limit of " + std::to_string(t.cuenta.max_transfer_s) +
             " s (setting MaxTransferTime).";
    default: return {};
  }
}

// What a failed FTP call left to say: the bound that stopped it, else what
// the server and curl said.
std::string detalle_ftp(int rc, const Trabajo& t) {
  const std::string limite = limite_superado(rc, t);
  return limite.empty() ? ftp::last_error_text() : limite;
}

// Checks what the archive's listing (7za l -slt) says each entry unpacks
// to: each and all together within the unpacked limit and the free space of
// the folder's file system. Empty when they are, else which bound they pass.
std::string tamanos_fuera_de_limite(std::string_view listado, const Trabajo& t) {
  const std::string limite = " the unpacked limit of " + en_mb(t.max_desempaque) + " (setting MaxUnpackedMB).";
  std::uint64_t suma = 0;
  std::size_t entradas = 0;
  std::size_t tamanos = 0;
  bool en_entradas = false;
  while (!listado.empty()) {
    const std::size_t fin = listado.find('\n');
    std::string_view linea = listado.substr(0, fin);
    listado.remove_prefix(fin == std::string_view::npos ? listado.size() : fin + 1);
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    // The entries follow the archive's own description.
    if (!en_entradas) {
      en_entradas = linea == "----------";
      continue;
    }
    if (linea.rfind("Path = ", 0) == 0) ++entradas;
    if (linea.rfind("Size = ", 0) != 0) continue;
    const std::string_view cifras = linea.substr(7);
    std::uint64_t n = 0;
    const auto [fin_cifras, ec] = std::from_chars(cifras.data(), cifras.data() + cifras.size(), n);
    if (cifras.empty() || ec != std::errc() || fin_cifras != cifras.data() + cifras.size()) {
      return "The archive does not tell what an entry unpacks to.";
    }
    ++tamanos;
    if (n > t.max_desempaque) return "An entry of the archive unpacks to " + en_mb(n) + ", more than" + limite;
    suma += n;
    if (suma > t.max_desempaque) return "The archive unpacks to more than" + limite;
  }
  if (entradas == 0 || tamanos < entradas) return "The archive does not tell what each entry unpacks to.";
  std::uint64_t total = 0;
  std::uint64_t libre = 0;
  if (plat::sys::disk_space(t.carpeta, total, libre) != plat::sys::kOk) {
    return "The free space of " + t.carpeta + " is not known.";
  }
  if (suma > libre) return "The archive unpacks to " + en_mb(suma) + ", more than the " + en_mb(libre) + " free here.";
  return {};
}

void borrar(const std::string& ruta) {
  std::error_code ec;
  fs::remove_all(ruta, ec);
}

int subir(Trabajo& t) {
  const std::string base = t.carpeta + "/" + t.archivo;
  if (!plat::sys::file_exists(base)) return fallo("the database " + t.archivo + " is not there");
  // Made afresh: the archiver adds to an archive that is already there.
  borrar(t.temporal);
  if (archivar(t.archivador, {"a", "-tzip", "-y", "--", t.temporal, base}) != 0 ||
      archivar(t.archivador, {"t", "--", t.temporal}) != 0) {
    borrar(t.temporal);
    return fallo("making the archive with " + t.archivador);
  }
  const int sesion = ftp::open(t.cuenta);
  if (sesion < 0) {
    borrar(t.temporal);
    return fallo("connecting to the FTP server", ftp::last_error_text());
  }
  std::string paso;
  std::string detalle;
  const std::string aparte = t.zip + ".old";
  bool hay_antigua = false;
  bool apartada = false;
  bool en_su_sitio = false;
  std::error_code ec;
  const auto local = static_cast<std::int64_t>(fs::file_size(t.temporal, ec));
  if (const int rc = ftp::put(sesion, t.temporal, t.temporal_remoto); rc != ftp::kOk) {
    paso = paso_ftp(rc, "sending the archive");
    detalle = detalle_ftp(rc, t);
  } else if (ec || ftp::size(sesion, t.temporal_remoto) != local) {
    paso = "checking the archive sent";
  } else {
    hay_antigua = ftp::size(sesion, t.zip) >= 0;
    // The old copy is put aside, not deleted, until the new one has its name.
    if (hay_antigua && ftp::rename(sesion, t.zip, aparte) != ftp::kOk) {
      paso = "putting the server's old copy aside";
    } else {
      apartada = hay_antigua;
      if (ftp::rename(sesion, t.temporal_remoto, t.zip) != ftp::kOk) {
        paso = "renaming the archive sent";
      } else {
        en_su_sitio = true;
        if (apartada && ftp::remove(sesion, aparte) != ftp::kOk) paso = "deleting the server's old copy";
      }
    }
  }
  if (!paso.empty()) {
    if (detalle.empty()) detalle = ftp::last_error_text();
    // Back as it was: the old copy under its name, the one sent gone.
    if (en_su_sitio && apartada) ftp::rename(sesion, t.zip, t.temporal_remoto);
    if (apartada) ftp::rename(sesion, aparte, t.zip);
    ftp::remove(sesion, t.temporal_remoto);
    ftp::close(sesion);
    borrar(t.temporal);
    return fallo(paso, detalle);
  }
  ftp::close(sesion);
  fs::rename(t.temporal, t.carpeta + "/" + t.zip, ec);
  if (ec) borrar(t.temporal);
  return 0;
}

int bajar(Trabajo& t) {
  const std::string extraccion = t.carpeta + "/.vexa-extraccion-" + std::to_string(::getpid());
  const auto limpiar = [&] {
    borrar(t.temporal);
    borrar(extraccion);
  };
  // A failed step leaves nothing of the download behind.
  const auto abandonar = [&](const std::string& paso, const std::string& detalle) {
    limpiar();
    return fallo(paso, detalle);
  };
  limpiar();
  const int sesion = ftp::open(t.cuenta);
  if (sesion < 0) return fallo("connecting to the FTP server", ftp::last_error_text());
  const int rc = ftp::get(sesion, t.zip, t.temporal);
  const std::string detalle = detalle_ftp(rc, t);
  ftp::close(sesion);
  if (rc != ftp::kOk) {
    return abandonar(rc == ftp::kLocalFileFailed ? "writing the archive here" : paso_ftp(rc, "fetching the archive"),
                     detalle);
  }
  // What the archive says it unpacks to is checked before it is tested or
  // unpacked.
  const std::string prueba = "testing the archive fetched with " + t.archivador;
  std::string listado;
  if (archivar(t.archivador, {"l", "-slt", "--", t.temporal}, 0, &listado) != 0) return abandonar(prueba, {});
  if (const std::string motivo = tamanos_fuera_de_limite(listado, t); !motivo.empty()) {
    return abandonar("checking the archive fetched", motivo);
  }
  if (archivar(t.archivador, {"t", "--", t.temporal}) != 0) return abandonar(prueba, {});
  // Unpacked beside the database, on the same file system, and renamed over
  // it only once it is whole; an archive that unpacks to more than it said
  // is stopped at the limit.
  std::error_code ec;
  fs::create_directory(extraccion, ec);
  const std::string nuevo = extraccion + "/" + t.archivo;
  const int desempaque =
      ec ? -1
         : archivar(t.archivador, {"e", "-o" + extraccion, "-y", "-aoa", "--", t.temporal, t.archivo},
                    t.max_desempaque);
  if (desempaque != 0 || !plat::sys::file_exists(nuevo)) {
    return abandonar("unpacking " + t.archivo + " with " + t.archivador,
                     desempaque == kArchivadorParado
                         ? "Stopped at the unpacked limit of " + en_mb(t.max_desempaque) + " (setting MaxUnpackedMB)."
                         : std::string());
  }
  fs::rename(nuevo, t.carpeta + "/" + t.archivo, ec);
  if (ec) return abandonar("replacing the database", ec.message());
  fs::rename(t.temporal, t.carpeta + "/" + t.zip, ec);
  limpiar();
  return 0;
}

}  // namespace

int Vexa_GEN_Enviar1_Recibir0_archivo_FTP_a_VEXA(int enviar, const std::string& archivo, const std::string& carpeta) {
  plat::sys::delete_file(plat::sys::current_dir() + "/script.ftp");
  if (!archivo_valido(archivo)) return fallo("the database name is not a plain file name");
  if (!carpeta_valida(carpeta)) return fallo("the folder is not a path inside the program's folder");
  Trabajo t;
  t.archivo = archivo;
  t.zip = archivo.substr(0, archivo.size() - 3) + "zip";
  t.carpeta = plat::sys::executable_dir();
  if (!carpeta.empty()) t.carpeta += "/" + carpeta;
  t.temporal = t.carpeta + "/." + t.zip + ".part-" + std::to_string(::getpid());
  t.temporal_remoto = t.zip + ".part";

  ui::set_mouse_cursor(ui::kCursorDefault);
  const int respuesta = ui::generic_message_popup(VEXA_FTP_TITULO, kPregunta, "Yes", "No", "", nullptr, 0, 2, 2, 2);
  if (respuesta != 1) {
    ui::message_popup(VEXA_FTP_TITULO, "FTP not used");
    return 0;
  }
  bool hay_servidor = false;
  t.cuenta.host = ajuste("Host", "", hay_servidor);
  if (!hay_servidor || t.cuenta.host.empty()) return fallo("no FTP server is set (setting Host)");
  t.cuenta.user = ajuste("User", VEXA_FTP_CUENTA);
  t.cuenta.password = ajuste("Password", VEXA_FTP_CUENTA);
  unsigned tls = ftp::kTlsWhenOffered;
  if (Vexa_GEN_Leer_int_REG("FTP", "Tls", tls) != 0) tls = ftp::kTlsWhenOffered;
  t.cuenta.tls = static_cast<int>(std::min(tls, 2U));
  t.cuenta.ca_file = ajuste("CaFile", "");
  t.archivador = ajuste("Archiver", VEXA_FTP_ARCHIVADOR);
  t.cuenta.max_download_bytes =
      static_cast<std::int64_t>(ajuste_numero("MaxDownloadMB", VEXA_FTP_MAX_DESCARGA_MB) * kMega);
  t.cuenta.min_rate_bytes = ajuste_numero("MinRate", VEXA_FTP_RITMO_MINIMO);
  t.cuenta.min_rate_window_s =
      static_cast<int>(std::min(ajuste_numero("MinRateWindow", VEXA_FTP_VENTANA_RITMO_S), 86400U));
  t.cuenta.max_transfer_s =
      static_cast<int>(std::min(ajuste_numero("MaxTransferTime", VEXA_FTP_TIEMPO_MAXIMO_S), 7U * 86400U));
  t.max_desempaque = ajuste_numero("MaxUnpackedMB", VEXA_FTP_MAX_DESEMPAQUE_MB) * kMega;
  if (t.archivador.empty() || t.archivador.front() != '/' || !plat::sys::file_exists(t.archivador)) {
    return fallo("the archiver " + t.archivador + " is not there");
  }
  ui::set_mouse_cursor(ui::kCursorBusy);
  const int rc = enviar == 1 ? subir(t) : bajar(t);
  std::fill(t.cuenta.password.begin(), t.cuenta.password.end(), '\0');
  ui::set_mouse_cursor(ui::kCursorDefault);
  return rc;
}
