#include "vexa/copia_ftp.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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

// The archiver's run: 0, or the step's failure.
int archivar(const std::string& archivador, const std::vector<std::string>& argumentos) {
  int estado = -1;
  const int rc = plat::sys::run_program(archivador, argumentos, estado, kLimiteArchivadorS);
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
  std::string temporal;  // the archive's temporary local name
  std::string temporal_remoto;
};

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
    detalle = ftp::last_error_text();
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
  limpiar();
  const int sesion = ftp::open(t.cuenta);
  if (sesion < 0) return fallo("connecting to the FTP server", ftp::last_error_text());
  const int rc = ftp::get(sesion, t.zip, t.temporal);
  const std::string detalle = ftp::last_error_text();
  ftp::close(sesion);
  if (rc != ftp::kOk) {
    limpiar();
    return fallo(rc == ftp::kLocalFileFailed ? "writing the archive here" : paso_ftp(rc, "fetching the archive"),
                 detalle);
  }
  if (archivar(t.archivador, {"t", "--", t.temporal}) != 0) {
    limpiar();
    return fallo("testing the archive fetched with " + t.archivador);
  }
  // Unpacked beside the database, on the same file system, and renamed over
  // it only once it is whole.
  std::error_code ec;
  fs::create_directory(extraccion, ec);
  const std::string nuevo = extraccion + "/" + t.archivo;
  if (ec || archivar(t.archivador, {"e", "-o" + extraccion, "-y", "-aoa", "--", t.temporal, t.archivo}) != 0 ||
      !plat::sys::file_exists(nuevo)) {
    limpiar();
    return fallo("unpacking " + t.archivo + " with " + t.archivador);
  }
  fs::rename(nuevo, t.carpeta + "/" + t.archivo, ec);
  if (ec) {
    limpiar();
    return fallo("replacing the database", ec.message());
  }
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
  if (t.archivador.empty() || t.archivador.front() != '/' || !plat::sys::file_exists(t.archivador)) {
    return fallo("the archiver " + t.archivador + " is not there");
  }
  ui::set_mouse_cursor(ui::kCursorBusy);
  const int rc = enviar == 1 ? subir(t) : bajar(t);
  std::fill(t.cuenta.password.begin(), t.cuenta.password.end(), '\0');
  ui::set_mouse_cursor(ui::kCursorDefault);
  return rc;
}
