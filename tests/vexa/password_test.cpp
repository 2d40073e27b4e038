/*
 * Tests the password routines against a registry store whose value Main holds either a hash of the
 * form pbkdf2-sha256$count$salt$digest or an older string of digits. A Windows helper answers each
 * password window with an Act (text typed into labelled fields, then a button), and run records
 * every window seen. Verify, change and remove return 0 when nothing is stored, and -1 on refusal.
 * Setting a first password returns 1 when it is stored, 0 when it is refused and -1 when one
 * already exists. Other cases cover unreadable or unwritable stores, the work factor and agreement
 * with Python.
 */
#include "vexa/password.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>

#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/fresh_store.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"
#include "tests/support/ui_windows.h"
#include "tests/support/vexa_program.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;
using orbtest::ui::Windows;

namespace {

// The value Main under this key holds the password, and its subkey Password holds the Iterations
// setting.
const char* const kProgramKey = "SOFTWARE\\ORB41 v 2.1.0";
// The title and text of the window expected after a refused password.
const std::pair<std::string, std::string> kWrong {"Error", "Wrong password"};
using Seen = std::vector<std::pair<std::string, std::string>>;

// Gives nullopt when the read fails, so an absent value can be told apart from an empty string.
std::optional<std::string> stored() {
  std::string v;
  if (plat::registry::read_string(kProgramKey, "Main", v) != plat::registry::kOk) return std::nullopt;
  return v;
}

// An ASSERT in a void helper ends only this helper, not the calling test.
void store(const std::string& value) {
  ASSERT_EQ(plat::registry::write_string(kProgramKey, "Main", value), plat::registry::kOk);
}

// Hashes with the program's own routine, so the count is whatever Iterations holds at that moment
// (10000 in the fixture).
std::string hash_of(const std::string& password) {
  std::string h;
  EXPECT_EQ(Vexa_GEN_Password_Cifrar(password, h), 0);
  return h;
}

class Password : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    // Supplies the labels by which the tests find fields and buttons, and the text of the refusal
    // message.
    with_texts(
        {{10, "Accept"}, {211, "Password"}, {212, "Repeat password"}, {213, "New password"}, {214, "Wrong password"}});
    // A light work factor keeps the tests quick; one test checks the default.
    ASSERT_EQ(plat::registry::write_dword(std::string(kProgramKey) + "\\Password", "Iterations", 10000),
              plat::registry::kOk);
  }
};

// Returns 0 when no control carries the label, and the window checks below rely on that.
int field(int panel, const std::string& label) { return drv::find_control(panel, label); }

// What a person does in a password window.
struct Act {
  std::vector<std::pair<std::string, std::string>> typed;  // field label, text; typed, then Enter
  std::string button;                                      // "Accept", "Exit", "close", or "" (Enter did it)
};

// Types into each field in turn, then closes the window through its frame for close, or clicks the
// named button; an empty name clicks nothing.
void act(int panel, const Act& a) {
  for (const auto& [label, text] : a.typed) drv::type(panel, field(panel, label), text);
  if (a.button == "close") {
    drv::close_window(panel);
  } else if (!a.button.empty()) {
    drv::click(panel, drv::find_control(panel, a.button));
  }
}

// Runs `operation` with `a` done in its window; the windows seen.
Seen run(const std::function<int()>& operation, const Act& a, int& result) {
  // The handler stays installed only while w lives, so it answers the windows of this one
  // operation.
  Windows w;
  w.on("Password", [a](int panel) { act(panel, a); });
  result = operation();
  // No window may be left open once the operation has returned.
  EXPECT_TRUE(drv::popups().empty());
  return w.seen();
}

// The password window, seen with an empty text.
const std::pair<std::string, std::string> kWindow {"Password", ""};

TEST_F(Password, NothingStoredNeedsNoPassword) {
  int result = 0;
  // The first pass leaves Main absent, and the second stores an empty string; both count as no
  // password, and no window opens.
  for (const auto& value : {std::optional<std::string>(), std::optional<std::string>("")}) {
    if (value) store(*value);
    EXPECT_EQ(Vexa_GEN_Existe_Password(), 0);
    EXPECT_EQ(run(Vexa_GEN_Verificar_Password, {}, result), Seen {});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(run(Vexa_GEN_Modificar_Password, {}, result), Seen {});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(run(Vexa_GEN_Eliminar_Password, {}, result), Seen {});
    EXPECT_EQ(result, 0);
  }
}

TEST_F(Password, CheckMatchesEitherStoredForm) {
  const std::string hashed = hash_of("s3cret");
  const struct {
    std::string stored;
    Act act;
    int result;
    bool message;
  } cases[] = {
      {hashed, {{{"Password", "s3cret"}}, ""}, 0, false},
      {hashed, {{{"Password", "S3cret"}}, ""}, -1, true},
      {hashed, {{{"Password", ""}}, ""}, -1, true},
      {"097097097", {{{"Password", "abc"}}, ""}, 0, false},
      {"097097097", {{{"Password", "abd"}}, ""}, -1, true},
      {"pbkdf2-sha256$0$00$00", {{{"Password", "abc"}}, ""}, -1, true},
      {"pbkdf2-sha256$99999999$" + hashed.substr(20), {{{"Password", "s3cret"}}, ""}, -1, true},
      {hashed, {{}, "Exit"}, -1, false},
      {hashed, {{}, "close"}, -1, false},
  };
  // The older digit form here is that of abc. The hash with a count of 0 is malformed. The count
  // of 99999999 reuses the real salt and digest through substr(20), since the prefix
  // pbkdf2-sha256$10000$ is 20 characters long. Exit and close refuse without a message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored + " " + (c.act.typed.empty() ? c.act.button : c.act.typed[0].second));
    store(c.stored);
    EXPECT_EQ(Vexa_GEN_Existe_Password(), 1);
    int result = 0;
    const Seen seen = run(Vexa_GEN_Verificar_Password, c.act, result);
    EXPECT_EQ(result, c.result);
    // A wrong or empty password adds the refusal window after the password window.
    EXPECT_EQ(seen, (c.message ? Seen {kWindow, kWrong} : Seen {kWindow}));
    // Checking never rewrites what is stored, not even an older digit form.
    EXPECT_EQ(stored(), c.stored);
    // The cursor must be back to the default after the hashing, on refusal too.
    EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
  }
}

TEST_F(Password, TypedThenExitRefusesWithoutAMessage) {
  store(hash_of("abc"));
  for (const auto& operation :
       {std::function<int()>(Vexa_GEN_Verificar_Password), std::function<int()>(Vexa_GEN_Eliminar_Password)}) {
    Windows w;
    // The right password typed, then Exit instead of Enter: leaving the
    // field commits it just before the button does.
    w.on("Password", [](int panel) {
      // The keys go to the field with focus, unlike type, which names its field.
      for (const char* k : {"a", "b", "c"}) drv::key(k);
      drv::click(panel, drv::find_control(panel, "Exit"));
    });
    EXPECT_EQ(operation(), -1);
    EXPECT_EQ(w.seen(), Seen {kWindow});
    EXPECT_EQ(Vexa_GEN_Existe_Password(), 1);
  }
}

// Records each window's size, its fields and their tops, whether it has Accept, and whether its
// close control is the Exit button, then presses Exit so each operation ends with -1.
TEST_F(Password, WindowsOfEachOperation) {
  store(hash_of("abc"));
  struct Look {
    int height = 0;
    std::vector<std::string> fields;
    bool accept = false;
    int exit_close = 0;
    int masked = 0;
    int length = 0;
    int width = 0;
  };
  const auto look = [](int panel, Look& l) {
    ui::get_panel_attr(panel, ui::Attr::kHeight, l.height);
    ui::get_panel_attr(panel, ui::Attr::kWidth, l.width);
    for (const char* label : {"Password", "New password", "Repeat password"}) {
      if (const int f = field(panel, label); f != 0) {
        int top = 0;
        ui::get_attr(panel, f, ui::Attr::kTop, top);
        l.fields.push_back(std::string(label) + "@" + std::to_string(top));
        ui::get_attr(panel, f, ui::Attr::kPasswordMode, l.masked);
        ui::get_attr(panel, f, ui::Attr::kMaxEntryLength, l.length);
      }
    }
    l.accept = drv::find_control(panel, "Accept") != 0;
    int close = 0;
    ui::get_panel_attr(panel, ui::Attr::kCloseCtrl, close);
    // 1 when the close control is the Exit button, so closing the window acts as Exit.
    l.exit_close = close == drv::find_control(panel, "Exit");
    drv::click(panel, drv::find_control(panel, "Exit"));
  };
  const struct {
    std::function<int()> operation;
    int height;
    std::vector<std::string> fields;
    bool accept;
  } cases[] = {
      {Vexa_GEN_Verificar_Password, 80, {"Password@30"}, false},
      {Vexa_GEN_Eliminar_Password, 80, {"Password@30"}, false},
      {Vexa_GEN_Modificar_Password, 180, {"Password@30", "New password@80", "Repeat password@130"}, true},
  };
  // Fields sit 50 pixels apart from a top of 30, and each adds 50 to the height: one field gives
  // 80, two give 130 and three give 180.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    Look l;
    Windows w;
    w.on("Password", [&](int panel) { look(panel, l); });
    EXPECT_EQ(c.operation(), -1);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.width, 300);
    EXPECT_EQ(l.fields, c.fields);
    EXPECT_EQ(l.accept, c.accept);
    EXPECT_EQ(l.exit_close, 1);
    EXPECT_EQ(l.masked, 1);
    EXPECT_EQ(l.length, 255);
  }
  // Setting a first password shows two fields.
  store("");
  Look l;
  Windows w;
  w.on("Password", [&](int panel) { look(panel, l); });
  // An empty stored value counts as none, so the first-password window opens, and Exit gives 0.
  EXPECT_EQ(Vexa_GEN_Annadir_Password(), 0);
  EXPECT_EQ(l.height, 130);
  EXPECT_EQ(l.fields, (std::vector<std::string> {"Password@30", "Repeat password@80"}));
  EXPECT_TRUE(l.accept);
}

TEST_F(Password, SetFirst) {
  const struct {
    Act act;
    int result;
    bool message;
  } cases[] = {
      {{{{"Password", "abc"}, {"Repeat password", "abc"}}, "Accept"}, 1, false},
      {{{{"Password", "abc"}, {"Repeat password", "abd"}}, "Accept"}, 0, true},
      {{{{"Password", ""}, {"Repeat password", ""}}, "Accept"}, 0, true},
      {{{{"Password", "abc"}, {"Repeat password", "abc"}}, "Exit"}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.act.typed[1].second + c.act.button);
    // Removes Main so that each case starts with no password at all.
    plat::registry::delete_value(kProgramKey, "Main");
    int result = 0;
    const Seen seen = run(Vexa_GEN_Annadir_Password, c.act, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen, (c.message ? Seen {kWindow, kWrong} : Seen {kWindow}));
    if (c.result == 1) {
      const std::string value = stored().value_or("");
      // A hash, never a string of digits, and never the password itself.
      EXPECT_TRUE(std::regex_match(value, std::regex("pbkdf2-sha256\\$10000\\$[0-9a-f]{32}\\$[0-9a-f]{64}"))) << value;
      EXPECT_TRUE(Vexa_GEN_Password_Coincide("abc", value));
      EXPECT_FALSE(Vexa_GEN_Password_Coincide("abd", value));
    } else {
      // A refused first password leaves Main absent, not empty.
      EXPECT_EQ(stored(), std::nullopt);
    }
  }
  // A stored password is not replaced, and no window opens.
  store("097097097");
  int result = 0;
  EXPECT_EQ(run(Vexa_GEN_Annadir_Password, {}, result), Seen {});
  // -1 and no window when a password already exists.
  EXPECT_EQ(result, -1);
  EXPECT_EQ(stored(), "097097097");
}

TEST_F(Password, Change) {
  const struct {
    std::string current;  // stored as "old" in either form
    Act act;
    int result;
    bool message;
  } cases[] = {
      {"hash", {{{"Password", "old"}, {"New password", "new"}, {"Repeat password", "new"}}, "Accept"}, 1, false},
      {"digits", {{{"Password", "old"}, {"New password", "new"}, {"Repeat password", "new"}}, "Accept"}, 1, false},
      {"hash", {{{"Password", "bad"}, {"New password", "new"}, {"Repeat password", "new"}}, "Accept"}, -1, true},
      {"hash", {{{"Password", "old"}, {"New password", "new"}, {"Repeat password", "neW"}}, "Accept"}, -1, true},
      {"hash", {{{"Password", "old"}, {"New password", ""}, {"Repeat password", ""}}, "Accept"}, -1, true},
      {"hash", {{{"Password", "old"}, {"New password", "new"}, {"Repeat password", "new"}}, "Exit"}, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current + c.act.typed[0].second + c.act.typed[2].second + c.act.button);
    // The same old password, either hashed or in the older digit form.
    const std::string before = c.current == "hash" ? hash_of("old") : Vexa_GEN_Password_Forma_Antigua("old");
    store(before);
    int result = 0;
    const Seen seen = run(Vexa_GEN_Modificar_Password, c.act, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen, (c.message ? Seen {kWindow, kWrong} : Seen {kWindow}));
    const std::string after = stored().value_or("");
    if (c.result == 1) {
      EXPECT_TRUE(Vexa_GEN_Password_Coincide("new", after));
      EXPECT_FALSE(Vexa_GEN_Password_Coincide("old", after));
      // The new value is never only digits and hyphens, so a change away from the older form
      // stores a hash.
      EXPECT_EQ(after.find_first_not_of("0123456789-") == std::string::npos, false) << after;
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

TEST_F(Password, Remove) {
  const struct {
    Act act;
    int result;
    bool message;
  } cases[] = {
      {{{{"Password", "pw"}}, ""}, 1, false},
      {{{{"Password", "no"}}, ""}, -1, true},
      {{{}, "Exit"}, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.act.button + (c.act.typed.empty() ? "" : c.act.typed[0].second));
    const std::string before = hash_of("pw");
    store(before);
    int result = 0;
    const Seen seen = run(Vexa_GEN_Eliminar_Password, c.act, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen, (c.message ? Seen {kWindow, kWrong} : Seen {kWindow}));
    // A removal leaves Main as an empty string rather than deleting it, which counts as no
    // password.
    EXPECT_EQ(stored(), c.result == 1 ? "" : before);
    EXPECT_EQ(Vexa_GEN_Existe_Password(), c.result == 1 ? 0 : 1);
  }
}

// When the store refuses writes, the operation fails (0 for a first password, -1 otherwise) with
// only the password window, and the stored value stays unchanged.
TEST_F(Password, AStoreThatCannotBeWrittenIsAFailure) {
  const struct {
    std::function<int()> operation;
    std::optional<std::string> before;  // as "old"
    Act act;
    int result;
  } cases[] = {
      {Vexa_GEN_Annadir_Password, std::nullopt, {{{"Password", "new"}, {"Repeat password", "new"}}, "Accept"}, 0},
      {Vexa_GEN_Modificar_Password,
       "old",
       {{{"Password", "old"}, {"New password", "new"}, {"Repeat password", "new"}}, "Accept"},
       -1},
      {Vexa_GEN_Eliminar_Password, "old", {{{"Password", "old"}}, ""}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    orbtest::TempDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    ASSERT_EQ(plat::registry::write_dword(std::string(kProgramKey) + "\\Password", "Iterations", 10000),
              plat::registry::kOk);
    std::optional<std::string> before;
    if (c.before) {
      before = hash_of(*c.before);
      store(*before);
    }
    // From here on, writes to the store fail.
    orbtest::refuse_store_writes();
    int result = 0;
    const Seen seen = run(c.operation, c.act, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen, Seen {kWindow});
    EXPECT_EQ(stored(), before);
  }
}

// A meter write guarded as the programs guard theirs: 0 when it ran.
int guarded_meter_write(int& writes) {
  if (Vexa_GEN_Verificar_Password() != 0) return -1;
  ++writes;
  return 0;
}

// Puts `bytes` in place of the store file, as an editor saves it.
void replace_store(const std::string& bytes) {
  const std::string path = plat::registry::store_path();
  orbtest::write_file(path + ".edit", bytes);
  std::filesystem::rename(path + ".edit", path);
}

TEST_F(Password, AStoreThatCannotBeReadIsNeverTakenForNone) {
  const std::string hashed = hash_of("pw");
  // The section header that opens the program key in the store file.
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0]\n";
  // Ways to spoil the store that root cannot read past either.
  const struct {
    const char* label;
    std::function<void()> spoil;
  } spoilings[] = {
      {"a directory in place of the store",
       [] {
         std::filesystem::remove(plat::registry::store_path());
         std::filesystem::create_directory(plat::registry::store_path());
       }},
      {"Main cut short", [&] { replace_store(key + "\"Main\"=\"" + hashed.substr(0, 30) + "\n"); }},
      {"Main of a type the store does not read", [&] { replace_store(key + "\"Main\"=hex:70,77,00\n"); }},
      {"Main a dword", [] { ASSERT_EQ(plat::registry::write_dword(kProgramKey, "Main", 1), plat::registry::kOk); }},
      {"a line not understood, Main not found", [&] { replace_store(key + "\"Other\"=\"1\"\ngarbage\n"); }},
  };
  // Shared by all spoilings, so it must still be 0 after every one of them.
  int writes = 0;
  const struct {
    const char* label;
    std::function<int()> operation;
    Act act;  // what a person would do, were a window to come up
  } operations[] = {
      {"guarded write", [&writes] { return guarded_meter_write(writes); }, {{{"Password", "pw"}}, ""}},
      {"change",
       Vexa_GEN_Modificar_Password,
       {{{"Password", "pw"}, {"New password", "new"}, {"Repeat password", "new"}}, "Accept"}},
      {"remove", Vexa_GEN_Eliminar_Password, {{{"Password", "pw"}}, ""}},
      {"set first", Vexa_GEN_Annadir_Password, {{{"Password", "new"}, {"Repeat password", "new"}}, "Accept"}},
  };
  for (const auto& s : spoilings) {
    SCOPED_TRACE(s.label);
    store(hashed);
    s.spoil();
    // A directory cannot be read as a file, so a snapshot is taken only in the file case.
    const bool directory = std::filesystem::is_directory(plat::registry::store_path());
    const std::string before = directory ? "" : orbtest::read_file(plat::registry::store_path());
    for (const auto& o : operations) {
      SCOPED_TRACE(o.label);
      int result = 0;
      // A store that cannot be read shows only the refusal, with no password window, and no
      // operation writes.
      EXPECT_EQ(run(o.operation, o.act, result), Seen {kWrong});
      EXPECT_EQ(result, -1);
    }
    EXPECT_EQ(writes, 0);
    // Existence reports none, yet every operation above refused rather than taking that for no
    // password.
    EXPECT_EQ(Vexa_GEN_Existe_Password(), 0);
    EXPECT_EQ(std::filesystem::is_directory(plat::registry::store_path()), directory);
    if (!directory) {
      EXPECT_EQ(orbtest::read_file(plat::registry::store_path()), before);
    }
    // Clears the spoiled store; store(hashed) builds it anew for the next spoiling.
    std::filesystem::remove_all(plat::registry::store_path());
  }
}

TEST_F(Password, WorkFactorSetting) {
  const std::string key = std::string(kProgramKey) + "\\Password";
  const struct {
    std::optional<std::uint32_t> setting;
    unsigned used;
  } cases[] = {{std::nullopt, 200000}, {10000, 10000}, {250000, 250000}, {5, 10000}, {50000000, 10000000}};
  for (const auto& c : cases) {
    if (c.setting) {
      ASSERT_EQ(plat::registry::write_dword(key, "Iterations", *c.setting), plat::registry::kOk);
    } else {
      plat::registry::delete_value(key, "Iterations");
    }
    EXPECT_EQ(Vexa_GEN_Password_Iteraciones(), c.used);
  }
  plat::registry::delete_value(key, "Iterations");
  // With the setting gone, new hashes carry 200000 as their count.
  EXPECT_EQ(hash_of("abc").rfind("pbkdf2-sha256$200000$", 0), 0u);
}

// Judging by the expected forms, characters are taken from last to first, each less its position,
// as three digits: ba gives 97-1 then 98-0, that is 096098, and three bytes of 1 give -01, 000,
// 001.
TEST_F(Password, OlderFormCountsPositionsAsTyped) {
  const struct {
    std::string password;
    std::string form;
  } cases[] = {
      {"abc", "097097097"},        {"ba", "096098"}, {"a", "097"}, {"", ""}, {std::string(3, '\x01'), "-01000001"},
      {std::string(99, 'z'), ""},  // filled below
      {std::string(100, 'z'), ""},
  };
  for (const auto& c : cases) {
    std::string form = c.form;
    // Builds the 99-character form by the same rule, position 98 first.
    if (c.password.size() == 99) {
      for (int i = 98; i >= 0; --i) {
        char n[8];
        std::snprintf(n, sizeof n, "%03d", 'z' - i);
        form += n;
      }
    }
    EXPECT_EQ(Vexa_GEN_Password_Forma_Antigua(c.password), form) << c.password.size();
  }
  // One hundred characters yield the empty form, so the 99-character form must not match them.
  const std::string form99 = Vexa_GEN_Password_Forma_Antigua(std::string(99, 'z'));
  EXPECT_TRUE(Vexa_GEN_Password_Coincide(std::string(99, 'z'), form99));
  EXPECT_FALSE(Vexa_GEN_Password_Coincide(std::string(100, 'z'), form99));
}

// Runs Python with `code` and the arguments; what it prints to the file named
// by its last argument.
std::string python(const std::string& code, std::vector<std::string> args) {
  orbtest::TempDir dir;
  const std::string out = dir.file("out");
  // With -c, sys.argv[1] is the first argument given, so the verify script reads the stored value,
  // the password and the output path from argv 1 to 3.
  args.insert(args.begin(), {"-c", code});
  args.push_back(out);
  int status = -1;
  EXPECT_EQ(plat::sys::run_program(ORB_PYTHON, args, status, 60.0), plat::sys::kOk);
  EXPECT_EQ(status, 0);
  return orbtest::read_file(out);
}

TEST_F(Password, HashAgreesWithPython) {
  // Ours, checked by Python; a text beyond ASCII goes in as UTF-8.
  const std::string password = "Z\xC3\xA4hler 7";
  Windows w;
  w.on("Password", [&](int panel) {
    // Sets both fields directly instead of typing them.
    for (const char* label : {"Password", "Repeat password"}) ui::set_ctrl_val(panel, field(panel, label), password);
    drv::click(panel, drv::find_control(panel, "Accept"));
  });
  ASSERT_EQ(Vexa_GEN_Annadir_Password(), 1);
  const char* const verify = R"(
import hashlib, hmac, sys
scheme, n, salt, h = sys.argv[1].split("$")
ok = scheme == "pbkdf2-sha256" and hmac.compare_digest(
    hashlib.pbkdf2_hmac("sha256", sys.argv[2].encode(), bytes.fromhex(salt), int(n)).hex(), h)
open(sys.argv[3], "w").write("ok" if ok else "bad")
)";
  EXPECT_EQ(python(verify, {stored().value_or(""), password}), "ok");
  EXPECT_EQ(python(verify, {stored().value_or(""), "Zahler 7"}), "bad");

  // Python's, checked by us.
  const char* const make = R"(
import hashlib, os, sys
salt = os.urandom(16)
h = hashlib.pbkdf2_hmac("sha256", sys.argv[1].encode(), salt, 12345)
open(sys.argv[2], "w").write("pbkdf2-sha256$12345$" + salt.hex() + "$" + h.hex())
)";
  // Python's hash with a count of 12345, above the minimum, must pass our check, and a one-letter
  // change must fail it.
  store(python(make, {"from python"}));
  for (const auto& [typed, expected] : {std::pair<std::string, int> {"from python", 0}, {"from pythom", -1}}) {
    Windows check;
    check.on("Password", [typed = typed](int panel) { drv::type(panel, field(panel, "Password"), typed); });
    EXPECT_EQ(Vexa_GEN_Verificar_Password(), expected);
  }
}

// A hash made with 10000 iterations is accepted, while 9999 or 1 is refused even with the right
// password. The salt is fixed, so only the count differs.
TEST_F(Password, AHashWeakerThanTheMinimumIsRefused) {
  // Made by Python, so that nothing of ours decides the work factor.
  const char* const make = R"(
import hashlib, sys
salt = bytes(range(16))
h = hashlib.pbkdf2_hmac("sha256", b"pw", salt, int(sys.argv[1]))
open(sys.argv[2], "w").write("pbkdf2-sha256$" + sys.argv[1] + "$" + salt.hex() + "$" + h.hex())
)";
  const struct {
    const char* iterations;
    int result;
  } cases[] = {{"10000", 0}, {"9999", -1}, {"1", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iterations);
    const std::string hashed = python(make, {c.iterations});
    store(hashed);
    EXPECT_EQ(Vexa_GEN_Password_Coincide("pw", hashed), c.result == 0);
    int writes = 0;
    int result = 0;
    EXPECT_EQ(run([&writes] { return guarded_meter_write(writes); }, {{{"Password", "pw"}}, ""}, result),
              (c.result == 0 ? Seen {kWindow} : Seen {kWindow, kWrong}));
    EXPECT_EQ(result, c.result);
    // The guarded write runs only when the password was accepted.
    EXPECT_EQ(writes, c.result == 0 ? 1 : 0);
  }
}

}  // namespace
