// The database backup against a real FTP server (tools/ftp_peer.py over
// python3-pyftpdlib) and the real archiver (p7zip's 7za).
#include "vexa/copia_ftp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "tests/support/within.h"
#include "vexa/utilidades.h"

namespace {

namespace fs = std::filesystem;
using orbtest::read_file;
using orbtest::write_file;

const std::string kClave = "pw-S3cret-h16";
const std::string kPregunta =
    "Do you really want to use the FTP connection to upload/download your database?\nIf not sure, answer NO.";

std::string bytes_aleatorios(std::size_t n, unsigned semilla) {
  std::mt19937 g(semilla);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g() & 0xFF);
  return s;
}

class CopiaFtp : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    // Each test gets its own folder under the executable's directory, named with the process id so
    // that concurrent runs do not share it; carpeta() names the same folder relative to that
    // directory, which is the form the backup call is given.
    raiz_ = plat::sys::executable_dir() + "/copia-ftp-" + std::to_string(::getpid());
    carpeta_ = raiz_ + "/base";
    // Removing first clears whatever an earlier run with the same process id left behind, so
    // restos() sees only what this test makes.
    fs::remove_all(raiz_);
    fs::create_directories(carpeta_);
    fs::create_directories(servidor_.path() + "/raiz");
    Vexa_GEN_Escribir_char_REG("FTP", "User", "copia");
    Vexa_GEN_Escribir_char_REG("FTP", "Password", kClave);
    Vexa_GEN_Escribir_int_REG("FTP", "Tls", 0);
    // A fixed seed makes the database the same 300000 bytes on every run, so each download or
    // failure can be checked byte for byte against base_.
    base_ = bytes_aleatorios(300000, 1);
    write_file(carpeta_ + "/datos.mdb", base_);
  }
  void TearDown() override {
    // The peer is stopped before its folders are removed, so it cannot still be writing its log or
    // files while they go.
    peer_.stop();
    fs::remove_all(raiz_);
    VexaProgram::TearDown();
  }

  // Path on disk of a file in the server's root, letting a test plant or inspect the server's copy
  // directly without FTP.
  std::string remoto(const std::string& nombre) const { return servidor_.path() + "/raiz/" + nombre; }
  std::string carpeta() const { return "copia-ftp-" + std::to_string(::getpid()) + "/base"; }
  std::string log_ftp() const { return read_file(servidor_.file("ftp.log")); }

  // Starts the FTP peer, restarting it if one already runs, so a test can bring it up with its own
  // options; the peer's first line announces its port, which becomes the Host setting.
  void arrancar(const std::vector<std::string>& opciones = {}) {
    peer_.stop();
    std::vector<std::string> argv {ORB_PYTHON,   std::string(ORB_SOURCE_DIR) + "/tools/ftp_peer.py",
                                   "--root",     servidor_.path() + "/raiz",
                                   "--user",     "copia",
                                   "--password", kClave,
                                   "--log",      servidor_.file("ftp.log")};
    argv.insert(argv.end(), opciones.begin(), opciones.end());
    peer_.start(argv, true);
    std::string linea;
    ASSERT_TRUE(peer_.read_line(linea, 20.0)) << "the FTP peer did not start";
    ASSERT_EQ(linea.rfind("PORT ", 0), 0U) << linea;
    Vexa_GEN_Escribir_char_REG("FTP", "Host", "127.0.0.1:" + linea.substr(5));
  }
  std::string certificado() const {
    orbtest::ChildProcess p;
    // The helper prints the path of the certificate it made; if no line comes within 30 s the
    // expectation fails and an empty path is returned.
    p.start({ORB_PYTHON, std::string(ORB_SOURCE_DIR) + "/tools/ftp_peer.py", "--make-cert", servidor_.path()}, true);
    std::string ruta;
    EXPECT_TRUE(p.read_line(ruta, 30.0));
    return ruta;
  }

  // An archive made with the archiver from `contenido` as datos.mdb, or
  // from `ceros` zero bytes (a sparse file: a small archive that unpacks to
  // much).
  std::string zip_de(const std::string& contenido, off_t ceros = 0) const {
    orbtest::TempDir d;
    write_file(d.file("datos.mdb"), contenido);
    // Truncating past the end extends the file with zero bytes without writing them, so a large
    // unpacked size costs little disk and packs to a small archive.
    if (ceros > 0 && ::truncate(d.file("datos.mdb").c_str(), ceros) != 0) ADD_FAILURE() << "truncate";
    int estado = -1;
    plat::sys::run_program("/usr/bin/7za", {"a", "-tzip", "-y", "--", d.file("x.zip"), d.file("datos.mdb")}, estado,
                           60);
    return read_file(d.file("x.zip"));
  }
  // The content of datos.mdb inside an archive.
  static std::string dentro_de(const std::string& zip) {
    orbtest::TempDir d;
    write_file(d.file("x.zip"), zip);
    int estado = -1;
    // "e" extracts datos.mdb flat into the temporary folder; when nothing comes out, "(none)" is
    // returned, so a comparison with real content fails visibly.
    plat::sys::run_program("/usr/bin/7za", {"e", "-o" + d.path(), "-y", "--", d.file("x.zip"), "datos.mdb"}, estado,
                           60);
    return plat::sys::file_exists(d.file("datos.mdb")) ? read_file(d.file("datos.mdb")) : "(none)";
  }

  // Runs the backup answering the question with `tecla` ("Yes" or "No"
  // click the button, else a key) and `popups` - 1 later popups with Return;
  // `vistos` gets what they said, "title: message" each.
  int correr(int enviar, std::vector<std::string>& vistos, std::size_t popups, const std::string& tecla = "Yes") {
    vistos.clear();
    // The popup handler must be in place before the call, because the backup shows its question
    // and messages while it runs.
    contestar(vistos, tecla, popups);
    // Stdout and stderr are kept in salida_ so that sin_clave can check the password never
    // appeared in them.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int rc = Vexa_GEN_Enviar1_Recibir0_archivo_FTP_a_VEXA(enviar, "datos.mdb", carpeta());
    salida_ = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    return rc;
  }
  // Each handler answers one popup and then registers a fresh one answering with Return until
  // `popups` have been seen; with popups = 2, the question gets `tecla`, then the second message
  // gets Return and no further handler is added. `vistos` is captured by reference, so it must
  // outlive the popups.
  static void contestar(std::vector<std::string>& vistos, const std::string& tecla, std::size_t popups) {
    when_popup([](int) { return true; },
               [&vistos, tecla, popups](int popup) {
                 const std::string mensaje = orbtest::ui::popup_message(popup);
                 vistos.push_back(orbtest::ui::popup_title(popup) + ": " + mensaje);
                 // Yes and No are buttons and are clicked; any other `tecla`, such as Return or
                 // Escape, is sent as a key to the question.
                 if (mensaje == kPregunta && (tecla == "Yes" || tecla == "No")) {
                   orbtest::ui::click(popup, orbtest::ui::find_control(popup, tecla));
                 } else {
                   orbtest::ui::key(mensaje == kPregunta ? tecla : "Return");
                 }
                 if (vistos.size() < popups) contestar(vistos, "Return", popups);
               });
  }

  // Files of the folder and the server's root that a backup must not leave.
  std::vector<std::string> restos() const {
    // Anything besides datos.mdb and datos.zip, such as datos.zip.part on the server, counts as a
    // leftover.
    std::vector<std::string> r;
    for (const std::string& dir : {carpeta_, servidor_.path() + "/raiz"}) {
      for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n != "datos.mdb" && n != "datos.zip") r.push_back(n);
      }
    }
    return r;
  }
  // The password in no file left in the folders, the log, the output or a
  // message.
  void sin_clave(const std::vector<std::string>& vistos) const {
    // Searches every regular file under the test folder, the program's folder and the server's
    // folder, including the FTP log; registry.reg is skipped, so the password may stay there.
    for (const std::string& dir : {raiz_, dir_.path(), servidor_.path()}) {
      for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().filename() == "registry.reg") continue;
        EXPECT_EQ(read_file(e.path().string()).find(kClave), std::string::npos) << e.path();
      }
    }
    EXPECT_EQ(salida_.find(kClave), std::string::npos);
    for (const std::string& v : vistos) EXPECT_EQ(v.find(kClave), std::string::npos) << v;
  }

  orbtest::TempDir servidor_;
  orbtest::ChildProcess peer_;
  std::string raiz_;
  std::string carpeta_;
  std::string base_;
  std::string salida_;
};

TEST_F(CopiaFtp, NoEnterAndEscapeChangeNothing) {
  arrancar();
  for (const std::string& tecla : {std::string("No"), std::string("Return"), std::string("Escape")}) {
    SCOPED_TRACE(tecla);
    write_file(dir_.file("script.ftp"), "USER old\n");
    std::vector<std::string> vistos;
    EXPECT_EQ(correr(1, vistos, 2, tecla), 0);
    EXPECT_EQ(vistos, (std::vector<std::string> {"FTP Service: " + kPregunta, "FTP Service: FTP not used"}));
    EXPECT_FALSE(plat::sys::file_exists(dir_.file("script.ftp")));
    EXPECT_EQ(read_file(carpeta_ + "/datos.mdb"), base_);
    EXPECT_TRUE(restos().empty());
    EXPECT_FALSE(plat::sys::file_exists(remoto("datos.zip")));
  }
}

TEST_F(CopiaFtp, AnUploadThenADownloadRoundTheDatabase) {
  arrancar();
  std::vector<std::string> vistos;
  // On success the question is the only popup, so vistos holds just it.
  ASSERT_EQ(correr(1, vistos, 1), 0) << (vistos.empty() ? "" : vistos.back());
  EXPECT_EQ(vistos.size(), 1U);
  EXPECT_EQ(dentro_de(read_file(remoto("datos.zip"))), base_);
  EXPECT_EQ(dentro_de(read_file(carpeta_ + "/datos.zip")), base_);
  EXPECT_TRUE(restos().empty()) << testing::PrintToString(restos());
  const std::string log = log_ftp();
  // The log must show the user and a masked password, and the upload is stored under
  // datos.zip.part before being renamed to datos.zip, so the server's copy is only replaced by a
  // complete archive.
  EXPECT_NE(log.find("USER copia\nPASS ***\n"), std::string::npos) << log;
  EXPECT_LT(log.find("STOR datos.zip.part"), log.find("RNTO datos.zip\n")) << log;

  // A different database planted on the server shows that the download really replaced the local
  // one.
  const std::string nueva = bytes_aleatorios(1000, 2);
  write_file(remoto("datos.zip"), zip_de(nueva));
  ASSERT_EQ(correr(0, vistos, 1), 0) << (vistos.empty() ? "" : vistos.back());
  EXPECT_EQ(read_file(carpeta_ + "/datos.mdb"), nueva);
  EXPECT_EQ(dentro_de(read_file(carpeta_ + "/datos.zip")), nueva);
  EXPECT_TRUE(restos().empty()) << testing::PrintToString(restos());
  sin_clave(vistos);
}

TEST_F(CopiaFtp, TlsOfferedIsUsedAndTheOldCopyIsReplaced) {
  const std::string cert = certificado();
  arrancar({"--tls", "offered", "--cert", cert});
  Vexa_GEN_Escribir_int_REG("FTP", "Tls", 1);
  Vexa_GEN_Escribir_char_REG("FTP", "CaFile", cert);
  write_file(remoto("datos.zip"), zip_de("la copia antigua"));
  std::vector<std::string> vistos;
  ASSERT_EQ(correr(1, vistos, 1), 0) << (vistos.empty() ? "" : vistos.back());
  EXPECT_EQ(dentro_de(read_file(remoto("datos.zip"))), base_);
  // With TLS offered and the Tls setting at 1, the first command in the server's log must be AUTH,
  // meaning the secure connection came before the log-in.
  EXPECT_EQ(log_ftp().rfind("AUTH ", 0), 0U) << log_ftp();
  EXPECT_TRUE(restos().empty()) << testing::PrintToString(restos());
  sin_clave(vistos);
}

TEST_F(CopiaFtp, BadNamesAreRefusedBeforeAnythingHappens) {
  arrancar();
  struct Caso {
    std::string archivo;
    std::string carpeta;
  };
  // Names without the extension, with a leading dash, a slash, a quote or a newline, or 208
  // characters long, and folders that climb out with "..", are absolute, or hold a newline; each
  // must fail before any connection.
  const Caso casos[] = {{"datos", ""},         {"-datos.mdb", ""},    {"a/datos.mdb", ""},
                        {"da\"tos.mdb", ""},   {"datos.mdb\n", ""},   {std::string(204, 'd') + ".mdb", ""},
                        {"datos.mdb", "../x"}, {"datos.mdb", "/tmp"}, {"datos.mdb", "a/../../b"},
                        {"datos.mdb", "a\nb"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.archivo + " in " + c.carpeta);
    std::vector<std::string> vistos;
    contestar(vistos, "Return", 1);
    EXPECT_EQ(Vexa_GEN_Enviar1_Recibir0_archivo_FTP_a_VEXA(1, c.archivo, c.carpeta), -1);
    ASSERT_EQ(vistos.size(), 1U);
    EXPECT_EQ(vistos[0].rfind("FTP Service: The backup failed", 0), 0U) << vistos[0];
  }
  // An empty server log proves that no case reached the server.
  EXPECT_TRUE(log_ftp().empty());
}

TEST_F(CopiaFtp, WithoutAServerSetTheBackupSaysSo) {
  std::vector<std::string> vistos;
  // No peer is started, so Host is never set; the second popup must name that setting.
  EXPECT_EQ(correr(1, vistos, 2), -1);
  ASSERT_EQ(vistos.size(), 2U);
  EXPECT_NE(vistos[1].find("Host"), std::string::npos) << vistos[1];
}

// One failing backup: `enviar` picks upload (1) or download (0), `opciones` mixes peer options
// with markers the test itself consumes, and `paso` is text the failure message must contain.
struct Fallo {
  const char* nombre;
  int enviar;
  std::vector<std::string> opciones;
  const char* paso;  // in the message
  // The refusal breaks off a fetch that would go on for a long while (a
  // server that trickles the archive): it comes before the archive's end,
  // however slow a loaded machine makes it.
  bool cortada = false;
};

// gtest prints a parameter by its name only.
void PrintTo(const Fallo& f, std::ostream* os) { *os << f.nombre; }

class FallosDeCopia : public CopiaFtp, public ::testing::WithParamInterface<Fallo> {};

TEST_P(FallosDeCopia, EndWithAMessageAndLeaveBothCopiesWhole) {
  const Fallo& f = GetParam();
  std::vector<std::string> opciones = f.opciones;
  bool limite_de_fichero = false;
  bool danado = false;
  std::string contenido;
  // Markers are turned into settings or test switches and removed; "cert" is replaced in place by
  // a fresh certificate's path, so "--cert", "cert" reaches the peer as a real path. Everything
  // else goes to the peer unchanged.
  for (auto it = opciones.begin(); it != opciones.end();) {
    if (*it == "cert") {
      *it = certificado();
      ++it;
    } else if (*it == "ca") {
      Vexa_GEN_Escribir_char_REG("FTP", "CaFile", certificado());
      it = opciones.erase(it);
    } else if (it->rfind("tls=", 0) == 0) {
      Vexa_GEN_Escribir_int_REG("FTP", "Tls", static_cast<unsigned>(std::stoi(it->substr(4))));
      it = opciones.erase(it);
    } else if (*it == "archiver") {
      Vexa_GEN_Escribir_char_REG("FTP", "Archiver", "/nada/7za");
      it = opciones.erase(it);
    } else if (*it == "full") {
      limite_de_fichero = true;
      it = opciones.erase(it);
    } else if (*it == "damaged") {
      danado = true;
      it = opciones.erase(it);
    } else if (it->rfind("set:", 0) == 0) {
      // set:Name=n, a dword of the FTP settings.
      const std::size_t igual = it->find('=');
      // For "set:MaxDownloadMB=1", '=' is at index 17, so the name is substr(4, 13) =
      // "MaxDownloadMB" and the value is "1".
      Vexa_GEN_Escribir_int_REG("FTP", it->substr(4, igual - 4).c_str(),
                                static_cast<unsigned>(std::stoul(it->substr(igual + 1))));
      it = opciones.erase(it);
    } else if (*it == "bomb" || *it == "large") {
      contenido = *it;
      it = opciones.erase(it);
    } else {
      ++it;
    }
  }
  arrancar(opciones);
  // The server's old copy, which every failure must leave byte for byte as it was.
  std::string antigua = zip_de(bytes_aleatorios(400000, 3));
  if (danado) antigua = "PK\x03\x04 not really an archive";
  // 64 MB of zeros in an archive of some 64 kB; 3 MB that do not pack.
  if (contenido == "bomb") antigua = zip_de("", 64'000'000);
  if (contenido == "large") antigua = zip_de(bytes_aleatorios(3'000'000, 4));
  write_file(remoto("datos.zip"), antigua);

  // The current file size limit is saved so it can be restored right after the backup, before the
  // checks and cleanup write again.
  rlimit antes {};
  ::getrlimit(RLIMIT_FSIZE, &antes);
  if (limite_de_fichero) {
    // A full file system here: writes beyond 100 kB fail with EFBIG.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limite = antes;
    limite.rlim_cur = 100000;
    ::setrlimit(RLIMIT_FSIZE, &limite);
  }
  std::vector<std::string> vistos;
  const auto inicio = std::chrono::steady_clock::now();
  const int rc = correr(f.enviar, vistos, 2);
  const std::chrono::duration<double> duro = std::chrono::steady_clock::now() - inicio;
  if (limite_de_fichero) ::setrlimit(RLIMIT_FSIZE, &antes);
  if (f.cortada) {
    // The peer logs "RETR cut short" when the client drops a fetch before its end; it may arrive
    // after the call returns, so it is waited for up to 30 s.
    EXPECT_TRUE(orbtest::within(30, [&] { return log_ftp().find("RETR cut short\n") != std::string::npos; }))
        << log_ftp();
    std::printf("[ ended after ] %s: %.1f s\n", f.nombre, duro.count());
  }

  // Every case returns -1 and shows exactly two popups: the question, then a failure message
  // naming the step.
  EXPECT_EQ(rc, -1);
  ASSERT_EQ(vistos.size(), 2U);
  EXPECT_EQ(vistos[1].rfind("FTP Service: The backup failed: ", 0), 0U) << vistos[1];
  EXPECT_NE(vistos[1].find(f.paso), std::string::npos) << vistos[1];
  EXPECT_EQ(read_file(carpeta_ + "/datos.mdb"), base_);
  EXPECT_EQ(read_file(remoto("datos.zip")), antigua);
  std::vector<std::string> quedan = restos();
  // Only in this case is datos.zip.part allowed to stay, since the server refuses to delete it.
  if (std::string(f.nombre) == "DeleteRefused") {
    // A server that refuses every DELE keeps the archive sent under its
    // temporary name; its old copy is back under its own.
    std::erase(quedan, "datos.zip.part");
  }
  EXPECT_TRUE(quedan.empty()) << testing::PrintToString(quedan);
  sin_clave(vistos);
}

// Each case's nombre becomes its test name. In StreamOverTheDownloadLimit the server refuses SIZE,
// so the 1 MB limit must be caught from the bytes as they arrive rather than from an announced
// size.
INSTANTIATE_TEST_SUITE_P(
    Fallos, FallosDeCopia,
    ::testing::Values(
        Fallo {"BadLogIn", 1, {"--refuse-login"}, "logging in"},
        Fallo {"UploadDropped", 1, {"--drop-stor", "20000"}, "sending the archive"},
        Fallo {"DownloadDropped", 0, {"--drop-retr", "20000"}, "fetching the archive"},
        Fallo {"ServerDiskFull", 1, {"--full-stor", "20000"}, "sending the archive"},
        Fallo {"DeleteRefused", 1, {"--refuse-dele"}, "deleting the server's old copy"},
        Fallo {"RenameRefused", 1, {"--refuse-rnto"}, "old copy aside"},
        Fallo {"DamagedArchive", 0, {"damaged"}, "testing the archive"},
        Fallo {"ArchiverMissingUpload", 1, {"archiver"}, "archiver"},
        Fallo {"ArchiverMissingDownload", 0, {"archiver"}, "archiver"},
        Fallo {"LocalDiskFullDownload", 0, {"full"}, "writing the archive here"},
        Fallo {"LocalDiskFullUpload", 1, {"full"}, "making the archive"},
        Fallo {"TlsRequiredByUsPlainServer", 1, {"tls=2"}, "secure connection"},
        Fallo {"CertificateDoesNotVerify", 1, {"tls=1", "--tls", "offered", "--cert", "cert"}, "secure connection"},
        // The bounds of a download, each named in its refusal.
        Fallo {"ArchiveListsMoreThanTheUnpackedLimit",
               0,
               {"bomb", "set:MaxUnpackedMB=16"},
               "more than the unpacked limit of 16.0 MB (setting MaxUnpackedMB)"},
        Fallo {"AnnouncedSizeOverTheDownloadLimit",
               0,
               {"large", "set:MaxDownloadMB=1"},
               "larger than the download limit of 1.0 MB (setting MaxDownloadMB)"},
        Fallo {"StreamOverTheDownloadLimit",
               0,
               {"large", "set:MaxDownloadMB=1", "--refuse-size"},
               "larger than the download limit of 1.0 MB (setting MaxDownloadMB)"},
        Fallo {"TricklingServer",
               0,
               {"--trickle-retr", "100", "set:MinRateWindow=3"},
               "fewer than 1024 bytes a second over 3 s (settings MinRate and MinRateWindow)",
               true},
        // A byte a second is stopped by the minimum rate, while fetching;
        // twice the minimum rate passes every window and is stopped by the
        // time limit.
        Fallo {"OneByteASecond",
               0,
               {"--trickle-retr", "1", "set:MinRateWindow=3"},
               "fetching the archive.\nThe transfer moved fewer than 1024 bytes a second over 3 s (settings MinRate "
               "and MinRateWindow).",
               true},
        Fallo {"JustOverTheMinimumRate",
               0,
               {"--trickle-retr", "200", "set:MinRate=100", "set:MinRateWindow=4", "set:MaxTransferTime=8"},
               "fetching the archive.\nThe transfer went on past its time limit of 8 s (setting MaxTransferTime).",
               true}),
    [](const ::testing::TestParamInfo<Fallo>& i) { return std::string(i.param.nombre); });

}  // namespace
