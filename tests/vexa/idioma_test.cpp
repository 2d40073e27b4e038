/*
 * Tests for the language loader: it reads the sections of a language file beside the program,
 * offers them in a dialog on first start, keeps the chosen number in the registry, and fills the
 * label table from the chosen section. A LanguageFile member holds an exclusive lock for the whole
 * test and deletes the file before and after, so tests in other processes take turns with the
 * shared file. Each test builds the file with section() and upto(), registers handlers by window
 * title on a Windows observer to drive the dialogs, and then calls Vexa_AsignarIdioma or
 * Vexa_Modificar_Idioma_Seleccionado. It then checks the stored choice, the texts etiqueta returns
 * and the windows recorded as (title, text) pairs. A separate test without the fixture checks the
 * built-in set by its count and an FNV-1a digest.
 */
#include "vexa/idioma.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/fresh_store.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"
#include "tests/support/ui_windows.h"
#include "tests/support/vexa_program.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;
using orbtest::ui::Windows;

namespace {

// language.ini beside the test program, where the loader looks for it.
// Tests in other processes wait for this one, since they share the file.
class LanguageFile {
 public:
  // flock with LOCK_EX blocks until any other holder closes its descriptor, and the lock is
  // released only by the close in the destructor. If the lock file cannot be opened, the test goes
  // on without the lock.
  LanguageFile() : path_(Vexa_Ruta_Fichero_Idiomas()) {
    lock_ = ::open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX);
    // Removes a file left by an earlier run, so each test starts with no language file until it
    // writes one.
    std::filesystem::remove(path_);
  }
  // The file is removed before the lock is closed, so the next process to take the lock finds no
  // file.
  ~LanguageFile() {
    std::filesystem::remove(path_);
    if (lock_ >= 0) ::close(lock_);
  }
  // Copies are deleted because two copies would close the same lock descriptor twice.
  LanguageFile(const LanguageFile&) = delete;
  LanguageFile& operator=(const LanguageFile&) = delete;

  void write(const std::string& text) const { orbtest::write_file(path_, text); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int lock_ = -1;
};

// A section with the keys of `keys`, each text "<prefix> <key>".
std::string section(const std::string& name, const std::vector<int>& keys, const std::string& prefix) {
  // For example, section("English", {0, 12}, "en") yields "[English]", then 0000 = "en 0" and 0012
  // = "en 12", then a blank line. Keys are zero-padded to four digits.
  std::string text = "[" + name + "]\n";
  for (int k : keys) {
    char key[8];
    std::snprintf(key, sizeof key, "%04d", k);
    text += std::string(key) + " = \"" + prefix + " " + std::to_string(k) + "\"\n";
  }
  return text + "\n";
}

// Returns 0 .. n-1; for example, upto(3) is {0, 1, 2}, and upto(0) is empty.
std::vector<int> upto(int n) {
  std::vector<int> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) keys.push_back(k);
  return keys;
}

// The stored choice is the value "Language" under this key, held as a string with a 1-based
// section number.
const char* const kChoiceKey = "SOFTWARE\\ORB41 v 2.1.0\\Language";

// Returns nullopt when the read fails, so an absent value can be told apart from one that holds an
// empty string.
std::optional<std::string> stored_choice() {
  std::string v;
  if (plat::registry::read_string(kChoiceKey, "Language", v) != plat::registry::kOk) return std::nullopt;
  return v;
}

// Reads one font value the same way, with nullopt when it is absent.
std::optional<std::string> font(const char* name) {
  std::string v;
  if (plat::registry::read_string(VEXA_CLAVE_FUENTES, name, v) != plat::registry::kOk) return std::nullopt;
  return v;
}

class Idioma : public orbtest::VexaProgram {
 protected:
  // Copies the current labels into a table padded or cut to 400 entries. It then sets entries 10
  // and 341, which the menu dialog shows as its "Accept" button and its "Language" title; the
  // tests find that dialog and button by these texts.
  void SetUp() override {
    VexaProgram::SetUp();
    VEXA_Idioma_RUSO = 0;
    std::vector<std::string> t;
    t.reserve(400);
    for (int i = 0; i < Vexa_Numero_Etiquetas(); ++i) t.push_back(etiqueta(i));
    t.resize(400);
    t[10] = "Accept";
    t[341] = "Language";
    Vexa_Establecer_Etiquetas(t);
  }
  // Clears the global mode again, so that a test that turned it on does not affect the next test.
  void TearDown() override {
    VEXA_Idioma_RUSO = 0;
    VexaProgram::TearDown();
  }

  // As a member, it is built before SetUp and destroyed after TearDown, so the lock covers the
  // whole test.
  LanguageFile file_;
};

// The list control is the only control with an empty label.
int ring_of(int panel) { return drv::find_control(panel, ""); }

// Gives one "label=value" entry per list item; values are 1-based, so the second section reads,
// for example, "Deutsch=2".
std::vector<std::string> items_of(int panel) {
  std::vector<std::string> items;
  const int ring = ring_of(panel);
  int n = 0;
  ui::get_num_list_items(panel, ring, n);
  for (int i = 0; i < n; ++i) {
    std::string label;
    int value = 0;
    ui::get_label_from_index(panel, ring, i, label);
    ui::get_value_from_index(panel, ring, i, value);
    items.push_back(label + "=" + std::to_string(value));
  }
  return items;
}

// Picking index 1 selects the second section, Deutsch, so the value 2 is stored as "2" and the
// labels come from its "de" texts.
TEST_F(Idioma, FirstStartListsTheSectionsInFileOrderAndStoresTheChoice) {
  file_.write(section("English", upto(3), "en") + section("Deutsch", upto(3), "de") +
              section("Español", upto(3), "es"));
  Windows w;
  std::vector<std::string> items;
  int first_selected = -1;
  w.on("Idioma / Language", [&](int panel) {
    items = items_of(panel);
    // The list opens on its first entry when no choice is stored.
    ui::get_ctrl_index(panel, ring_of(panel), first_selected);
    drv::pick_ring_item(panel, ring_of(panel), 1);
    drv::click(panel, drv::find_control(panel, "OK"));
  });
  ASSERT_TRUE(Vexa_AsignarIdioma());
  EXPECT_EQ(items, (std::vector<std::string> {"English=1", "Deutsch=2", "Español=3"}));
  EXPECT_EQ(first_selected, 0);
  EXPECT_EQ(etiqueta(0), "de 0");
  EXPECT_EQ(etiqueta(2), "de 2");
  EXPECT_EQ(stored_choice(), "2");
  EXPECT_EQ(w.seen().size(), 1u);
  EXPECT_TRUE(drv::visible_panels().empty());
}

TEST_F(Idioma, BothDialogsAreLaidOutAlike) {
  file_.write(section("English", upto(1), "en") + section("Deutsch", upto(1), "de"));
  struct Seen {
    int width = 0, height = 0, close = -1, minimise = -1, maximise = -1;
    bool popup = false;
    std::vector<std::vector<int>> controls;  // top, left, width of list, accept, leave
  };
  // Records the panel's size, its three frame flags, and the top, left and width of the list and
  // both buttons, then clicks the leave button. Quit makes AsignarIdioma return false, and Cancel
  // makes the menu return -1.
  const auto look = [](int panel, const std::string& accept, const std::string& leave, Seen& seen) {
    ui::get_panel_attr(panel, ui::Attr::kWidth, seen.width);
    ui::get_panel_attr(panel, ui::Attr::kHeight, seen.height);
    ui::get_panel_attr(panel, ui::Attr::kCloseItemVisible, seen.close);
    ui::get_panel_attr(panel, ui::Attr::kCanMinimize, seen.minimise);
    ui::get_panel_attr(panel, ui::Attr::kCanMaximize, seen.maximise);
    seen.popup = !drv::popups().empty() && drv::popups().back() == panel;
    for (const std::string& label : {std::string(), accept, leave}) {
      const int c = drv::find_control(panel, label);
      std::vector<int> g(3);
      ui::get_attr(panel, c, ui::Attr::kTop, g[0]);
      ui::get_attr(panel, c, ui::Attr::kLeft, g[1]);
      ui::get_attr(panel, c, ui::Attr::kWidth, g[2]);
      seen.controls.push_back(g);
    }
    drv::click(panel, drv::find_control(panel, leave));
  };
  Seen first;
  Seen menu;
  {
    Windows w;
    w.on("Idioma / Language", [&](int p) { look(p, "OK", "Quit", first); });
    EXPECT_FALSE(Vexa_AsignarIdioma());
  }
  {
    Windows w;
    w.on("Language", [&](int p) { look(p, "Accept", "Cancel", menu); });
    EXPECT_EQ(Vexa_Modificar_Idioma_Seleccionado(), -1);
  }
  const std::vector<std::vector<int>> layout = {{25, 35, 150}, {80, 25, 75}, {80, 120, 75}};
  for (const Seen* s : {&first, &menu}) {
    EXPECT_EQ(s->width, 220);
    EXPECT_EQ(s->height, 120);
    // The flags start at -1, so a sum of 0 with flags of 0 or 1 means close, minimise and maximise
    // are all off.
    EXPECT_EQ(s->close + s->minimise + s->maximise, 0);
    EXPECT_EQ(s->controls, layout);
  }
  // The first-start dialog is not opened as a popup; the menu's dialog is.
  EXPECT_FALSE(first.popup);
  EXPECT_TRUE(menu.popup);
}

TEST_F(Idioma, QuitStoresNothingAndSaysNothing) {
  file_.write(section("English", upto(2), "en"));
  Windows w;
  w.on("Idioma / Language", [](int panel) { drv::click(panel, drv::find_control(panel, "Quit")); });
  const int before = Vexa_Numero_Etiquetas();
  EXPECT_FALSE(Vexa_AsignarIdioma());
  ASSERT_EQ(w.seen().size(), 1u);  // the dialog alone, no message
  EXPECT_EQ(stored_choice(), std::nullopt);
  EXPECT_EQ(Vexa_Numero_Etiquetas(), before);
  // The dialog does not stay behind.
  EXPECT_TRUE(drv::visible_panels().empty());
}

// The first case has no file at all; the second has a file holding only a comment line, so it has
// no section.
TEST_F(Idioma, MissingFileOrSectionGivesItsMessage) {
  const struct {
    bool file;
    const char* message;
  } cases[] = {
      {false, "File not found : "},
      // No section at all: the dialog's list is empty, and its OK gives no
      // language.
      {true, "Language section not found at : "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.file) file_.write("; no languages yet\n");
    Windows w;
    int items = -1;
    w.on("Idioma / Language", [&](int panel) {
      ui::get_num_list_items(panel, ring_of(panel), items);
      drv::click(panel, drv::find_control(panel, "OK"));
    });
    EXPECT_FALSE(Vexa_AsignarIdioma());
    ASSERT_FALSE(w.seen().empty());
    EXPECT_EQ(w.seen().back(), std::make_pair(std::string("Error"), c.message + file_.path()));
    // items is still -1 when no list count was read, which is expected only in the case without a
    // file.
    EXPECT_EQ(items, c.file ? 0 : -1);
    EXPECT_EQ(stored_choice(), std::nullopt);
  }
}

// The language file is read as every text file is: any line end, UTF-8,
// Windows-1252 or UTF-16 with its mark; a file that is no text is refused
// with a message that names it, and a name longer than a caption shows
// makes its section no language.
TEST_F(Idioma, TheLanguageFileIsReadAsEveryTextFile) {
  // Prepends the byte order mark FF FE (little-endian) or FE FF (big-endian) and pairs each ASCII
  // byte with a zero. For example, "A" becomes FF FE 41 00 in little-endian order.
  const auto utf16 = [](const std::string& ascii, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) out += big_endian ? std::string {'\0', c} : std::string {c, '\0'};
    return out;
  };
  const auto lines = [](const std::string& end) {
    return "[Deutsch]" + end + "0000 = de 0" + end + "[English]" + end + "0000 = en 0" + end + "0001 = en 1" + end;
  };
  // 64 characters is the longest section name that is kept; the 65-character case drops its
  // section from the list.
  const std::string sixty_four(64, 'n');
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> languages;  // as listed
    std::string message;                 // the refusal, after the path
  };
  const Case cases[] = {
      {"LF", lines("\n"), {"Deutsch", "English"}, ""},
      {"CR LF", lines("\r\n"), {"Deutsch", "English"}, ""},
      {"CR", lines("\r"), {"Deutsch", "English"}, ""},
      {"UTF-16 LE", utf16(lines("\r\n"), false), {"Deutsch", "English"}, ""},
      {"UTF-16 BE", utf16(lines("\r"), true), {"Deutsch", "English"}, ""},
      {"Windows-1252", "[Espa\xF1ol]\n0000 = es 0\n" + lines("\n"), {"Español", "Deutsch", "English"}, ""},
      {"a name of 64 characters",
       "[" + sixty_four + "]\n0000 = n 0\n" + lines("\n"),
       {sixty_four, "Deutsch", "English"},
       ""},
      {"a name of 65 characters", "[" + sixty_four + "n]\n0000 = n 0\n" + lines("\n"), {"Deutsch", "English"}, ""},
      {"a name of a megabyte",
       "[" + std::string(1 << 20, 'n') + "]\n0000 = n 0\n" + lines("\n"),
       {"Deutsch", "English"},
       ""},
      {"UTF-16 without its mark", utf16(lines("\n"), false).substr(2), {}, ": not a text file: a NUL at byte 1"},
      {"a picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), {}, ": not a text file: a NUL at byte 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    file_.write(c.text);
    std::vector<std::string> names;
    Vexa_ObtenerIdiomas(names);
    EXPECT_EQ(names, c.languages);
    // Storing the number of listed languages points the choice at the last one, English, in every
    // accepted case. For example, the Windows-1252 case lists three languages and stores "3".
    ASSERT_EQ(plat::registry::write_string(kChoiceKey, "Language", std::to_string(c.languages.size())),
              plat::registry::kOk);
    Windows w;
    // An accepted file loads the stored choice without any window; a refused file shows exactly
    // one Error window that names the path and the first NUL found.
    if (c.message.empty()) {
      ASSERT_TRUE(Vexa_AsignarIdioma());
      EXPECT_TRUE(w.seen().empty());
      EXPECT_EQ(etiqueta(0), "en 0");
      EXPECT_EQ(etiqueta(1), "en 1");
    } else {
      EXPECT_FALSE(Vexa_AsignarIdioma());
      ASSERT_EQ(w.seen().size(), 1u);
      EXPECT_EQ(w.seen().back(),
                std::make_pair(std::string("Error"), "File cannot be read : " + file_.path() + c.message));
    }
  }
}

// The table has as many entries as the section has keys, but texts load only up to the first
// missing key. For example, keys 0-10 and 12 give 12 entries with 11 texts, and keys 1-3 give 3
// entries with no texts.
TEST_F(Idioma, TheTableStopsAtTheFirstMissingKey) {
  std::vector<int> gap = upto(11);
  gap.push_back(12);
  const struct {
    std::vector<int> keys;
    int entries;
    int filled;  // texts 0 .. filled-1 are loaded, the rest are empty
  } cases[] = {{gap, 12, 11}, {{1, 2, 3}, 3, 0}, {upto(5), 5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.size());
    file_.write(section("English", c.keys, "en"));
    ASSERT_EQ(plat::registry::write_string(kChoiceKey, "Language", "1"), plat::registry::kOk);
    Windows w;
    ASSERT_TRUE(Vexa_AsignarIdioma());
    EXPECT_TRUE(w.seen().empty());
    EXPECT_EQ(Vexa_Numero_Etiquetas(), c.entries);
    // The loop also checks indexes -1 and past the end, which must return an empty text.
    for (int n = -1; n <= c.entries + 1; ++n) {
      EXPECT_EQ(etiqueta(n), n >= 0 && n < c.filled ? "en " + std::to_string(n) : "") << n;
    }
  }
}

// "0", "3", "-1", an overflowing number, letters or no value all bring up the dialog, which picks
// index 1 and stores "2". " 2", "+2abc" and "1" are accepted and left as they were written.
TEST_F(Idioma, OnlyAValidStoredChoiceSkipsTheDialog) {
  const struct {
    std::optional<std::string> stored;
    bool dialog;
    std::string after;  // what the registry holds afterwards
  } cases[] = {
      {std::nullopt, true, "2"},  {"0", true, "2"},  {"abc", true, "2"},  {"3", true, "2"},          {"-1", true, "2"},
      {"99999999999", true, "2"}, {"2", false, "2"}, {" 2", false, " 2"}, {"+2abc", false, "+2abc"}, {"1", false, "1"},
  };
  file_.write(section("English", upto(2), "en") + section("Deutsch", upto(2), "de"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(none)"));
    if (c.stored) {
      ASSERT_EQ(plat::registry::write_string(kChoiceKey, "Language", *c.stored), plat::registry::kOk);
    } else {
      plat::registry::delete_value(kChoiceKey, "Language");
    }
    Windows w;
    bool dialog = false;
    w.on("Idioma / Language", [&](int panel) {
      dialog = true;
      drv::pick_ring_item(panel, ring_of(panel), 1);
      drv::click(panel, drv::find_control(panel, "OK"));
    });
    ASSERT_TRUE(Vexa_AsignarIdioma());
    EXPECT_EQ(dialog, c.dialog);
    EXPECT_EQ(stored_choice(), c.after);
    EXPECT_EQ(etiqueta(1), c.after == "1" ? "en 1" : "de 1");
  }
}

// The menu returns the 1-based choice, or -1 on Cancel, and never writes the registry. With no
// pick, the list opens on the stored "1", so Accept returns 1.
TEST_F(Idioma, MenuDialogAnswersTheChoiceAndTheCallerStoresIt) {
  file_.write(section("English", upto(2), "en") + section("Deutsch", upto(2), "de") +
              section("Italiano", upto(2), "it"));
  ASSERT_EQ(plat::registry::write_string(kChoiceKey, "Language", "1"), plat::registry::kOk);
  const struct {
    int pick;  // -1: the list as it opens
    const char* button;
    int result;
  } cases[] = {{-1, "Accept", 1}, {2, "Accept", 3}, {1, "Cancel", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button + std::to_string(c.pick));
    Windows w;
    std::vector<std::string> items;
    w.on("Language", [&](int panel) {
      items = items_of(panel);
      if (c.pick >= 0) drv::pick_ring_item(panel, ring_of(panel), c.pick);
      drv::click(panel, drv::find_control(panel, c.button));
    });
    EXPECT_EQ(Vexa_Modificar_Idioma_Seleccionado(), c.result);
    EXPECT_EQ(items, (std::vector<std::string> {"English=1", "Deutsch=2", "Italiano=3"}));
    EXPECT_EQ(stored_choice(), "1");
    EXPECT_TRUE(drv::popups().empty());
  }
  // The menu's caller writes the choice; the next start uses it.
  ASSERT_EQ(Vexa_Escribir_Idioma_Registro(3), plat::registry::kOk);
  Windows w;
  ASSERT_TRUE(Vexa_AsignarIdioma());
  EXPECT_TRUE(w.seen().empty());
  EXPECT_EQ(etiqueta(0), "it 0");
}

// In mode 0, "Arial CYR" is replaced by an empty value and asks for a restart; in mode 0, an empty
// or absent value is left alone. In mode 1, an absent or empty value becomes "Arial CYR" and asks
// for a restart, while any other font is kept. A restart makes AsignarIdioma return false.
TEST_F(Idioma, FontValuesFollowTheModeAndAChangeAsksForARestart) {
  file_.write(section("English", upto(2), "en"));
  ASSERT_EQ(plat::registry::write_string(kChoiceKey, "Language", "1"), plat::registry::kOk);
  const struct {
    int ruso;
    std::optional<std::string> before;
    bool restart;
    std::optional<std::string> after;
  } cases[] = {
      {0, "Arial CYR", true, ""},           {0, "", false, ""},         {0, std::nullopt, false, std::nullopt},
      {1, std::nullopt, true, "Arial CYR"}, {1, "", true, "Arial CYR"}, {1, "Tahoma", false, "Tahoma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ruso) + c.before.value_or("(none)"));
    VEXA_Idioma_RUSO = c.ruso;
    // Every value in VEXA_VALORES_FUENTE is cleared, then all of them are set to the case's
    // starting value.
    for (const char* name : VEXA_VALORES_FUENTE) plat::registry::delete_value(VEXA_CLAVE_FUENTES, name);
    if (c.before) {
      for (const char* name : VEXA_VALORES_FUENTE) plat::registry::write_string(VEXA_CLAVE_FUENTES, name, *c.before);
    }
    {
      Windows w;
      EXPECT_EQ(Vexa_AsignarIdioma(), !c.restart);
      if (c.restart) {
        EXPECT_EQ(w.seen(), (std::vector<std::pair<std::string, std::string>> {
                                {"Restart", "You must restart your software\nto apply language configuration"}}));
      } else {
        EXPECT_TRUE(w.seen().empty());
      }
    }
    for (const char* name : VEXA_VALORES_FUENTE) EXPECT_EQ(font(name), c.after) << name;
    // The next start goes on.
    Windows w;
    EXPECT_TRUE(Vexa_AsignarIdioma());
    EXPECT_TRUE(w.seen().empty());
  }
}

// Although several font values would be rewritten, only one Error window appears, the labels still
// load, and the stored value stays as it was.
TEST_F(Idioma, FontValuesThatCannotBeWrittenAreReportedOnceAndTheStartGoesOn) {
  file_.write(section("English", upto(2), "en"));
  ASSERT_EQ(plat::registry::write_string(kChoiceKey, "Language", "1"), plat::registry::kOk);
  ASSERT_EQ(plat::registry::write_string(VEXA_CLAVE_FUENTES, "DialogFontName", "Arial CYR"), plat::registry::kOk);
  orbtest::refuse_store_writes();
  Windows w;
  ASSERT_TRUE(Vexa_AsignarIdioma());
  EXPECT_EQ(etiqueta(1), "en 1");
  ASSERT_EQ(w.seen().size(), 1u);
  EXPECT_EQ(w.seen()[0].first, "Error");
  EXPECT_EQ(font("DialogFontName"), "Arial CYR");
}

// In mode 1, with the font values already matching, the built-in 500-entry table is used even with
// no file and no stored choice, and nothing is stored. Entries 378-499 are "NO DEF", and 500 is
// past the end, so it gives "".
TEST_F(Idioma, BuiltInSetIsUsedWithoutTheFileOrTheChoice) {
  VEXA_Idioma_RUSO = 1;
  ASSERT_EQ(Vexa_Escribir_Fuentes("Arial CYR"), 0);
  Windows w;
  ASSERT_TRUE(Vexa_AsignarIdioma());
  EXPECT_TRUE(w.seen().empty());
  EXPECT_EQ(stored_choice(), std::nullopt);
  EXPECT_EQ(Vexa_Numero_Etiquetas(), 500);
  const struct {
    int n;
    const char* text;
  } cases[] = {
      {0, "Персонализация"},
      {9, "N? Серии"},
      {22, "Ошибка в порту СОМ."},
      {201, "Каждый месяц "},
      {283, "Наступает зима ... "},
      {325,
       "Вы хотите произвести фактурацию автоматическую/n частичную накопленного потребления до/n дата с "
       "предыдущими ценами?"},
      {341, "Язык"},
      {377, "Новый счетчик"},
      {378, "NO DEF"},
      {499, "NO DEF"},
      {500, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(etiqueta(c.n), c.text) << c.n;
}

// The built-in set is generated from its data file at build time: the same
// 378 texts, byte for byte, with the trailing blanks some of them end in.
TEST(IdiomaRuso, BuiltInSetKeepsEveryTextByteForByte) {
  const std::vector<std::string> textos = Vexa_Etiquetas_Ruso();
  ASSERT_EQ(textos.size(), 500u);
  // The first "NO DEF" must be at index 378, and the count below checks that every entry after it
  // is "NO DEF" too.
  const auto sin_definir = std::find(textos.begin(), textos.end(), "NO DEF");
  EXPECT_EQ(sin_definir - textos.begin(), 378);
  EXPECT_EQ(std::count(sin_definir, textos.end(), "NO DEF"), textos.end() - sin_definir);
  // FNV-1a over the texts, each with its terminating zero byte.
  std::uint64_t huella = 14695981039346656037u;
  std::size_t bytes = 0;
  for (auto t = textos.begin(); t != sin_definir; ++t) {
    bytes += t->size();
    for (const char ch : std::string_view(t->c_str(), t->size() + 1)) {
      huella = (huella ^ static_cast<unsigned char>(ch)) * 1099511628211u;  // the byte
    }
  }
  // bytes counts only the texts' own bytes, without the zeros.
  EXPECT_EQ(bytes, 11486u);
  EXPECT_EQ(huella, 0x53d56f01a7a83e26u);
}

TEST_F(Idioma, TheListsHoldTwentyLanguagesWithWholeNames) {
  std::string text;
  std::string long_name;
  // "ü" takes two bytes in UTF-8, so 64 of them give a 128-byte name that must appear whole.
  for (int i = 0; i < 64; ++i) long_name += "ü";  // 128 bytes, as many characters as a name may hold
  for (int n = 1; n <= 25; ++n) {
    text += section(n == 1 ? long_name : "L" + std::to_string(n), upto(1), "t" + std::to_string(n));
  }
  file_.write(text);
  int count = -1;
  // The count reports all 25 sections, but the list holds only the first 20, from the long name to
  // "L20".
  EXPECT_EQ(Vexa_NumeroDeIdiomas(count), 0);
  EXPECT_EQ(count, 25);
  std::vector<std::string> names;
  EXPECT_EQ(Vexa_ObtenerIdiomas(names), 0);
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names[0], long_name);
  EXPECT_EQ(names[19], "L20");
  // A stored choice beyond the lists still names a section of the file.
  ASSERT_EQ(plat::registry::write_string(kChoiceKey, "Language", "25"), plat::registry::kOk);
  ASSERT_TRUE(Vexa_AsignarIdioma());
  EXPECT_EQ(etiqueta(0), "t25 0");

  // An empty file is counted as 0 languages with success, and a removed file gives an empty list,
  // still with a return of 0.
  file_.write("");
  EXPECT_EQ(Vexa_NumeroDeIdiomas(count), 0);
  EXPECT_EQ(count, 0);
  std::filesystem::remove(file_.path());
  EXPECT_EQ(Vexa_ObtenerIdiomas(names), 0);
  EXPECT_TRUE(names.empty());
}

}  // namespace
