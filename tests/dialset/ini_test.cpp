// The writers' INI files: made once, read as the user left them, never
// rewritten; every fault reported.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialset/dialset.h"
#include "platform/ini.h"
#include "tests/dialset/dialset_fixture.h"
#include "tests/support/temp_dir.h"

using orbtest::Dialset;
using orbtest::Eleccion;

namespace {

using IniFiles = Dialset;

// Only modo is set; every other field keeps Eleccion's defaults. These tests pair modo 1 with
// txdlset.ini, whose fixed sequence ends in "ATS0=0", and modo 2 with rxdlset.ini, whose fixed
// sequence ends in "ATQ1".
Eleccion rol(int modo) {
  Eleccion e;
  e.modo = modo;
  return e;
}

// The commands the writer took from the file: those between the fixed
// sequence's last line and the profile stores.
std::vector<std::string> cadenas_enviadas(const std::vector<std::string>& comandos, const std::string& ultimo_fijo) {
  const auto desde = std::find(comandos.begin(), comandos.end(), ultimo_fijo);
  // Each find takes the first occurrence. For {"ATS0=0", "ATS0=3", "AT&C1", "AT&Y0"} the result is
  // {"ATS0=3", "AT&C1"}.
  const auto hasta = std::find(comandos.begin(), comandos.end(), "AT&Y0");
  // A missing or misordered marker gives a one-element vector instead of an empty one. An empty
  // result therefore always means both markers were sent back to back.
  if (desde == comandos.end() || hasta == comandos.end() || hasta < desde) return {"(sequence not found)"};
  return {desde + 1, hasta};
}

std::vector<std::string> entradas(const std::string& dir) {
  std::vector<std::string> out;
  // directory_iterator skips "." and "..". Sorting makes the comparison independent of the order
  // the directory is listed in.
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(IniFiles, TheFirstRunCreatesTheFileAndSendsItsFiveStrings) {
  struct Caso {
    int modo;
    const char* archivo;
    const char* ultimo_fijo;
  };
  for (const Caso& c : {Caso {1, "txdlset.ini", "ATS0=0"}, Caso {2, "rxdlset.ini", "ATQ1"}}) {
    SCOPED_TRACE(c.archivo);
    // Each case gets a fresh directory, so the second role never finds the first role's file.
    orbtest::TempDir dir;
    DIALSET_Directorio_INI = dir.path();
    sim_.clear_commands();
    const std::size_t antes = dialogos().size();
    EXPECT_EQ(correr(rol(c.modo)), 0);
    // Byte-for-byte comparison with the checked-in fixture of the same name.
    EXPECT_EQ(orbtest::read_file(dir.file(c.archivo)),
              orbtest::read_file(std::string(ORB_SOURCE_DIR) + "/tests/fixtures/dialset/" + c.archivo));
    // Nothing else is left beside it.
    EXPECT_EQ(entradas(dir.path()), std::vector<std::string> {c.archivo});
    // Each of the five strings in a freshly made file is "AT".
    EXPECT_EQ(cadenas_enviadas(sim_.commands(), c.ultimo_fijo), std::vector<std::string>(5, "AT"));
    // The entry and the end message only.
    EXPECT_EQ(dialogos().size(), antes + 2);
  }
}

TEST_F(IniFiles, AnExistingFileIsUsedAndLeftUntouched) {
  const std::string texto =
      "; my modem\n[STRINGS]\nSTRING02 = \"AT&C1\"\nSTRING01 = ATS0=3\n\n[INFO]\nINFO1 = \"mine\"\n";
  orbtest::write_file(ini("txdlset.ini"), texto);
  // A known non-default mode, so a rewrite that recreated the file with another mode would show.
  ASSERT_EQ(::chmod(ini("txdlset.ini").c_str(), 0640), 0);
  struct stat antes {};
  ASSERT_EQ(::stat(ini("txdlset.ini").c_str(), &antes), 0);
  EXPECT_EQ(correr(rol(1)), 0);
  struct stat despues {};
  ASSERT_EQ(::stat(ini("txdlset.ini").c_str(), &despues), 0);
  EXPECT_EQ(orbtest::read_file(ini("txdlset.ini")), texto);
  // A write through a new file renamed over the old one would change the inode even with the same
  // text.
  EXPECT_EQ(despues.st_ino, antes.st_ino);
  EXPECT_EQ(despues.st_mode, antes.st_mode);
  // Sent in key order (STRING01 before STRING02), not in file order. A quoted value and an
  // unquoted one read alike.
  EXPECT_EQ(cadenas_enviadas(sim_.commands(), "ATS0=0"), (std::vector<std::string> {"ATS0=3", "AT&C1"}));
  EXPECT_EQ(dialogos().size(), 2u);
}

TEST_F(IniFiles, AFileWithCrLfLineEndsReadsAlike) {
  // The backslash must come through literally, and each trailing CR must be dropped from the
  // value.
  orbtest::write_file(ini("rxdlset.ini"), "[STRINGS]\r\nSTRING01 = \"AT\\N0\"\r\nSTRING02 = AT&K0\r\n");
  EXPECT_EQ(correr(rol(2)), 0);
  EXPECT_EQ(cadenas_enviadas(sim_.commands(), "ATQ1"), (std::vector<std::string> {"AT\\N0", "AT&K0"}));
  EXPECT_EQ(dialogos().size(), 2u);
}

TEST_F(IniFiles, EachFaultOfAnExistingFileIsReportedAndTheFileKept) {
  struct Caso {
    const char* nombre;
    std::string texto;  // empty: a FIFO in the file's place
    std::vector<std::string> enviadas;
    std::vector<std::string> en_el_mensaje;
  };
  const Caso casos[] = {
      {"unreadable", "", {}, {"cannot be read"}},
      {"malformed",
       "[STRINGS]\nSTRING01 = \"AT&C1\"\nSTRING02 \"AT&D2\"\n[BROKEN\nSTRING03 = \"ATX3\"\nSTRING01 = \"ATX0\"\n",
       {"AT&C1"},
       {"cannot be read", "line 3: STRING02 \"AT&D2\"", "line 4: [BROKEN", "line 5: STRING03 = \"ATX3\"",
        "line 6: STRING01 = \"ATX0\""}},
      {"a gap",
       "[STRINGS]\nSTRING01 = \"ATS10=20\"\nSTRING02 = \"AT&C1\"\nSTRING04 = \"ATS11=50\"\nSTRING07 = \"AT\"\n",
       {"ATS10=20", "AT&C1"},
       {"STRING03 is missing", "STRING04, STRING07 are not sent"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    orbtest::TempDir dir;
    DIALSET_Directorio_INI = dir.path();
    const std::string ruta = dir.file("txdlset.ini");
    if (c.texto.empty()) {
      // A FIFO makes the unreadable case; its content is not checked afterwards.
      ASSERT_EQ(::mkfifo(ruta.c_str(), 0644), 0);
    } else {
      orbtest::write_file(ruta, c.texto);
    }
    sim_.clear_commands();
    const std::size_t antes = dialogos().size();
    EXPECT_EQ(correr(rol(1)), 0);
    EXPECT_EQ(cadenas_enviadas(sim_.commands(), "ATS0=0"), c.enviadas);
    // One dialog more than a clean run, and the error comes first.
    ASSERT_EQ(dialogos().size(), antes + 3);
    const auto& aviso = dialogos()[antes];
    EXPECT_EQ(aviso.titulo, "Error");
    // The message must carry the file's full path.
    EXPECT_NE(aviso.mensaje.find(ruta), std::string::npos) << aviso.mensaje;
    for (const std::string& parte : c.en_el_mensaje) {
      EXPECT_NE(aviso.mensaje.find(parte), std::string::npos) << aviso.mensaje;
    }
    if (!c.texto.empty()) {
      EXPECT_EQ(orbtest::read_file(ruta), c.texto);
    }
    // No backup or temporary file is left beside it.
    EXPECT_EQ(entradas(dir.path()), std::vector<std::string> {"txdlset.ini"});
    EXPECT_EQ(dialogos().back().mensaje, "Modem setup finished !!");
  }
}

// The INI directory names a plain file, so nothing can be created in it,
// whoever runs the tests (a read-only mode binds no superuser).
TEST_F(IniFiles, ADirectoryWhereNothingCanBeCreatedIsReportedAndNoStringsAreSent) {
  orbtest::TempDir dir;
  orbtest::write_file(dir.file("plain"), "");
  // Creating rxdlset.ini under a regular file fails with ENOTDIR, whose text the message must
  // quote.
  DIALSET_Directorio_INI = dir.file("plain");
  EXPECT_EQ(correr(rol(2)), 0);
  // Empty means "ATQ1" was followed at once by "AT&Y0": the fixed sequence and the profile stores
  // still ran, with no strings between them.
  EXPECT_EQ(cadenas_enviadas(sim_.commands(), "ATQ1"), std::vector<std::string> {});
  ASSERT_EQ(dialogos().size(), 3u);
  EXPECT_EQ(dialogos()[0].titulo, "Error");
  EXPECT_NE(dialogos()[0].mensaje.find("The file " + dir.file("plain") + "/rxdlset.ini cannot be created"),
            std::string::npos)
      << dialogos()[0].mensaje;
  EXPECT_NE(dialogos()[0].mensaje.find("Not a directory"), std::string::npos) << dialogos()[0].mensaje;
  // Nothing was created next to "plain".
  EXPECT_EQ(entradas(dir.path()), std::vector<std::string> {"plain"});
}

// The writer of every caller replaces a file whole and keeps its mode.
TEST(IniWrite, ReplacesTheFileAtOnceAndKeepsItsMode) {
  orbtest::TempDir dir;
  const std::string ruta = dir.file("settings.ini");
  // The [OLD] section must vanish: write replaces the whole file and does not merge into it.
  orbtest::write_file(ruta, "[OLD]\nA = 1\n");
  ASSERT_EQ(::chmod(ruta.c_str(), 0640), 0);
  plat::ini::File f;
  f.put_string("NEW", "B", "two \"words\"");
  ASSERT_EQ(f.write(ruta), plat::ini::kOk);
  // The value is quoted, with each inner quote escaped by a backslash.
  EXPECT_EQ(orbtest::read_file(ruta), "[NEW]\nB = \"two \\\"words\\\"\"\n");
  struct stat st {};
  ASSERT_EQ(::stat(ruta.c_str(), &st), 0);
  // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entradas(dir.path()), std::vector<std::string> {"settings.ini"});
  // A value reads back raw as written, and unquoted.
  plat::ini::File g;
  ASSERT_EQ(g.read(ruta), plat::ini::kOk);
  std::string raw;
  std::string valor;
  ASSERT_EQ(g.get_raw("NEW", "B", raw), plat::ini::kOk);
  ASSERT_EQ(g.get_string("NEW", "B", valor), plat::ini::kOk);
  // get_raw strips only the outer quotes and leaves the escapes; get_string also undoes the
  // escapes.
  EXPECT_EQ(raw, "two \\\"words\\\"");
  EXPECT_EQ(valor, "two \"words\"");
  // A directory in its place is refused with the reason.
  EXPECT_EQ(f.write(dir.path()), plat::ini::kCannotWrite);
  EXPECT_NE(plat::ini::last_error_text().find("Is a directory"), std::string::npos);
}

}  // namespace
