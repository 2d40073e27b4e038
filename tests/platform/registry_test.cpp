/*
 * Tests for the settings store in plat::registry: a text file in the regedit export format,
 * reached through store_path() and following XDG_CONFIG_HOME, that holds string and dword values
 * under backslash key paths. The tests call read_string, read_dword, read_number, write_string,
 * write_dword, delete_value and key_exists as the program does, and edit the file by hand between
 * calls. They also cover the generation counter that tells callers when the file may have changed,
 * the refusal of any write while a line cannot be parsed, check_store and the settings tool's
 * messages, and files that are links, oversized or not regular files.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bounded_call.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace reg = plat::registry;

namespace {

// The key most tests write and read back; several tests expect it to be absent when they start.
constexpr const char* kLanguageKey = "SOFTWARE\\ORB41 v 2.1.0\\Language";

// A value keeps the type it was written with: asking for it as the other type gives kWrongType
// rather than a conversion.
TEST(Registry, StringsAndDwordsKeepTheirType) {
  ASSERT_EQ(reg::write_string(kLanguageKey, "Language", "2"), reg::kOk);
  ASSERT_EQ(reg::write_dword("SOFTWARE\\ORB41 v 2.1.0\\GSM", "Extra_timeout", 3), reg::kOk);

  std::string text;
  std::uint32_t number = 0;
  EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kOk);
  EXPECT_EQ(text, "2");
  EXPECT_EQ(reg::read_dword("SOFTWARE\\ORB41 v 2.1.0\\GSM", "Extra_timeout", number), reg::kOk);
  EXPECT_EQ(number, 3u);

  EXPECT_EQ(reg::read_dword(kLanguageKey, "Language", number), reg::kWrongType);
  EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 v 2.1.0\\GSM", "Extra_timeout", text), reg::kWrongType);
}

// A number typed as text (`orb_settings set`, or an editor) counts as that
// number; any other text is no number, and the value read stays as it was.
TEST(Registry, ANumberSettingIsReadFromADwordOrFromDecimalText) {
  // read_number takes a dword as it stands, or text that is a whole unsigned decimal number with
  // only blanks around it.
  constexpr const char* kFtp = "SOFTWARE\\ORB41 v 2.1.0\\FTP";
  ASSERT_EQ(reg::write_dword(kFtp, "MaxDownloadMB", 7), reg::kOk);
  std::uint32_t number = 0;
  EXPECT_EQ(reg::read_number(kFtp, "MaxDownloadMB", number), reg::kOk);
  EXPECT_EQ(number, 7u);
  // An absent value is kMissing, which is not the same as kNotANumber.
  EXPECT_EQ(reg::read_number(kFtp, "Missing", number), reg::kMissing);

  // Each row gives the stored text, the code expected and the number left in the output.
  // 4294967295 is the largest 32-bit unsigned value; 4294967296 overflows and is refused. Signs,
  // hex, inner blanks, units and empty or blank text are all refused.
  const struct {
    const char* text;
    int rc;
    std::uint32_t value;
  } cases[] = {
      {"10", reg::kOk, 10},
      {" 0010\t", reg::kOk, 10},
      {"0", reg::kOk, 0},
      {"4294967295", reg::kOk, 4294967295u},
      {"4294967296", reg::kNotANumber, 99},
      {"99999999999999999999999", reg::kNotANumber, 99},
      {"-1", reg::kNotANumber, 99},
      {"+5", reg::kNotANumber, 99},
      {"0x10", reg::kNotANumber, 99},
      {"10 MB", reg::kNotANumber, 99},
      {"1 0", reg::kNotANumber, 99},
      {"ten", reg::kNotANumber, 99},
      {"", reg::kNotANumber, 99},
      {"   ", reg::kNotANumber, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    ASSERT_EQ(reg::write_string(kFtp, "MaxDownloadMB", c.text), reg::kOk);
    // Resetting to 99 before each read shows that a refused text leaves the output untouched.
    number = 99;
    EXPECT_EQ(reg::read_number(kFtp, "MaxDownloadMB", number), c.rc);
    EXPECT_EQ(number, c.value);
  }
}

// An absent value leaves the output as it was, while an empty string is a present value that reads
// as kOk.
TEST(Registry, MissingIsNotEmpty) {
  std::string text = "untouched";
  EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kMissing);
  EXPECT_EQ(text, "untouched");
  EXPECT_FALSE(reg::key_exists(kLanguageKey));

  ASSERT_EQ(reg::write_string(kLanguageKey, "Language", ""), reg::kOk);
  EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kOk);
  EXPECT_EQ(text, "");
  EXPECT_EQ(reg::read_string(kLanguageKey, "Other", text), reg::kMissing);
  EXPECT_TRUE(reg::key_exists(kLanguageKey));
  // The parent path counts as an existing key once a value sits under one of its subkeys.
  EXPECT_TRUE(reg::key_exists("SOFTWARE\\ORB41 v 2.1.0"));
}

// Every spelling reaches the same key: with or without the HKEY_LOCAL_MACHINE prefix, in any case,
// with a trailing backslash or a doubled one. The value name is matched without case as well.
TEST(Registry, KeyPathsAreFoundAsTheWindowsRegistryFindsThem) {
  ASSERT_EQ(reg::write_string(kLanguageKey, "Language", "4"), reg::kOk);
  const char* spellings[] = {
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language",
      "software\\orb41 V 2.1.0\\LANGUAGE",
      "SOFTWARE\\ORB41 v 2.1.0\\Language\\",
      "SOFTWARE\\\\ORB41 v 2.1.0\\Language",
  };
  for (const char* key : spellings) {
    std::string text;
    EXPECT_EQ(reg::read_string(key, "language", text), reg::kOk) << key;
    EXPECT_EQ(text, "4") << key;
  }
  // Rewriting under another spelling changes the same value.
  ASSERT_EQ(reg::write_string("software\\ORB41 V 2.1.0\\language", "LANGUAGE", "5"), reg::kOk);
  std::string text;
  ASSERT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kOk);
  EXPECT_EQ(text, "5");
}

TEST(Registry, StoreFileIsReadableTextThatSurvivesARestart) {
  ASSERT_EQ(reg::write_string(kLanguageKey, "Language", "say \"hi\"\\"), reg::kOk);
  ASSERT_EQ(reg::write_dword("SOFTWARE\\ORB41 v 2.1.0\\GSM", "Extra_timeout", 10), reg::kOk);
  const std::string file = orbtest::read_file(reg::store_path());
  EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language]"), std::string::npos);
  EXPECT_NE(file.find("\"Language\"=\"say \\\"hi\\\"\\\\\""), std::string::npos);
  // Dwords are written as exactly eight lowercase hex digits: 10 becomes 0000000a.
  EXPECT_NE(file.find("\"Extra_timeout\"=dword:0000000a"), std::string::npos);

  // A store written by an earlier run (or by hand) is what the next run
  // reads.
  orbtest::write_file(reg::store_path(),
                      "; kept by hand\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 QX\\Language]\r\n"
                      "\"Language\"=\"3\"\r\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 Suite\\Platform]\n"
                      "\"COM1\"=\"/dev/ttyUSB0\"\n"
                      "\"ResolutionPercent\"=dword:00000064\n");
  std::string text;
  std::uint32_t number = 0;
  // The replaced file mixes LF and CR LF, starts with a ';' comment, and gives 100 as
  // dword:00000064.
  EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 QX\\Language", "Language", text), reg::kOk);
  EXPECT_EQ(text, "3");
  EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 Suite\\Platform", "COM1", text), reg::kOk);
  EXPECT_EQ(text, "/dev/ttyUSB0");
  EXPECT_EQ(reg::read_dword("SOFTWARE\\ORB41 Suite\\Platform", "ResolutionPercent", number), reg::kOk);
  EXPECT_EQ(number, 100u);
  EXPECT_EQ(reg::read_dword("SOFTWARE\\ORB41 QX\\Language", "Count", number), reg::kMissing);
  // Replacing the file drops everything written before it, so the earlier value is now missing.
  EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kMissing);

  // Writing keeps what was there.
  ASSERT_EQ(reg::write_string(kLanguageKey, "Language", "1"), reg::kOk);
  // A write adds to what the file holds; the other keys read as before.
  EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 QX\\Language", "Language", text), reg::kOk);
  EXPECT_EQ(text, "3");
}

// What is kept of the settings is looked up again exactly when the store
// may have changed: by this process, by another one, by hand, or because the
// store is another file now.
TEST(Registry, TheGenerationChangesWithTheStoreAndOnlyThen) {
  // The table below runs in order: each change acts on the state the previous rows left, so rows
  // cannot be moved freely.
  ASSERT_EQ(reg::write_string(kLanguageKey, "Language", "1"), reg::kOk);
  const std::string path = reg::store_path();
  // Replaces the first match in place; the "2" to "3" case keeps the file the same size, so only
  // its content and times differ.
  const auto rewrite_by_hand = [&](const std::string& from, const std::string& to) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    text.replace(text.find(from), from.size(), to);
    f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  orbtest::TempDir other;
  // Kept so the last row can return to the original configuration directory after pointing
  // elsewhere.
  const std::string own_home = std::getenv("XDG_CONFIG_HOME");
  const struct {
    const char* change;
    std::function<void()> make;
    bool changes;
  } cases[] = {
      {"nothing", [] {}, false},
      {"a read",
       [] {
         std::string v;
         reg::read_string(kLanguageKey, "Language", v);
       },
       false},
      {"a write of this process", [] { reg::write_string(kLanguageKey, "Language", "2"); }, true},
      {"another program, same size", [&] { rewrite_by_hand("\"2\"", "\"3\""); }, true},
      {"its mode", [&] { ::chmod(path.c_str(), 0644); }, true},
      {"a new file put in its place",
       [&] {
         // Copy and rename leaves the path naming a different file with the same bytes, which must
         // still count as a change.
         std::filesystem::copy_file(path, path + ".new");
         std::filesystem::rename(path + ".new", path);
       },
       true},
      {"removed", [&] { std::filesystem::remove(path); }, true},
      {"still missing", [] {}, false},
      {"another XDG_CONFIG_HOME", [&] { ::setenv("XDG_CONFIG_HOME", other.path().c_str(), 1); }, true},
      {"back to the first", [&] { ::setenv("XDG_CONFIG_HOME", own_home.c_str(), 1); }, true},
  };
  // A file changed a moment ago is looked at again until its change is
  // past the file system clock's tick; then the number holds still.
  const auto settle = [] {
    // Waits at most ten seconds for two calls in a row to agree, so each row starts from a settled
    // number.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Two calls in a row differ while a recent change is still within the file clock's tick.
    while (reg::generation() != reg::generation() && std::chrono::steady_clock::now() < give_up) {
    }
  };
  for (const auto& c : cases) {
    settle();
    const std::uint64_t before = reg::generation();
    c.make();
    // The number must move exactly for the rows marked true, and stay put for a plain read or no
    // change.
    EXPECT_EQ(reg::generation() != before, c.changes) << c.change;
  }
  settle();
  EXPECT_EQ(reg::generation(), reg::generation());
}

// A file rewritten in place with the same size within one tick of the file
// system's clock keeps its times: what was read of it is not trusted until
// that tick is past.
TEST(Registry, ARewriteOfTheSameSizeAtOnceIsRead) {
  // Each round rewrites the value in place with one byte changed, then checks that the next read
  // sees the new byte.
  ASSERT_EQ(reg::write_string(kLanguageKey, "Language", "1"), reg::kOk);
  std::string value;
  for (const char* now : {"2", "3", "4", "5"}) {
    ASSERT_EQ(reg::read_string(kLanguageKey, "Language", value), reg::kOk);
    const std::uint64_t seen = reg::generation();
    // Opening with r+b writes into the same file without truncating it, so neither its identity
    // nor its size changes.
    std::FILE* f = std::fopen(reg::store_path().c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    // The pattern "Language"=" is twelve characters long, so the index lands on the first
    // character of the value, and one digit replaces another.
    text[text.find("\"Language\"=\"") + 12] = *now;
    std::rewind(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // Even within one tick the generation must differ from the one seen before the rewrite.
    EXPECT_NE(reg::generation(), seen) << now;
    ASSERT_EQ(reg::read_string(kLanguageKey, "Language", value), reg::kOk);
    EXPECT_EQ(value, now);
  }
}

// delete_value matches the name without case ("main" removes "Main"), and deleting again reports
// kMissing.
TEST(Registry, DeleteValue) {
  ASSERT_EQ(reg::write_string("SOFTWARE\\ORB41 v 2.1.0", "Main", "x"), reg::kOk);
  EXPECT_EQ(reg::delete_value("SOFTWARE\\ORB41 v 2.1.0", "main"), reg::kOk);
  std::string text;
  EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 v 2.1.0", "Main", text), reg::kMissing);
  EXPECT_EQ(reg::delete_value("SOFTWARE\\ORB41 v 2.1.0", "Main"), reg::kMissing);
}

// Pointing XDG_CONFIG_HOME at a plain file leaves no place to create the store in, so both a write
// and a read report kStoreError.
TEST(Registry, AStoreThatCannotBeWrittenIsReported) {
  orbtest::TempDir dir;
  // The configuration directory is a file, so nothing can be created in it.
  orbtest::write_file(dir.file("config"), "");
  ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  EXPECT_EQ(reg::write_string(kLanguageKey, "Language", "1"), reg::kStoreError);
  std::string text;
  EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kStoreError);
}

// A store file written by hand (or by another program), its folder made. A
// new file put in place, as an editor saves: the store sees the change even
// within one tick of the file clock.
void hand_written(const std::string& bytes) {
  // Writing to a side file and renaming it over the store replaces the store in one step, so a
  // reader never sees half a file.
  std::filesystem::create_directories(std::filesystem::path(reg::store_path()).parent_path());
  orbtest::write_file(reg::store_path() + ".edit", bytes);
  std::filesystem::rename(reg::store_path() + ".edit", reg::store_path());
}

// Writes the FF FE mark, then each UTF-16 code unit with its low byte first. Characters beyond 16
// bits arrive as two surrogate units from the u16 literal.
std::string utf16le(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Each case reads a hand-written file, adds a value, checks the whole file, then reads the first
// value again from what was written.
TEST(Registry, ReadsByteOrderMarksAndUtf16AsRegeditExportsIt) {
  const std::string utf8_key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language]\n\"Language\"=\"2\"\n";
  const struct {
    const char* label;
    std::string file;
    std::string language;
    std::string after_write;  // the whole file after a value is added
  } cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8_key, "2", "\xEF\xBB\xBF" + utf8_key + "\"Added\"=\"x\"\n"},
      // Rewritten as UTF-8 with the same content.
      {"UTF-16 LE",
       utf16le(u"Windows Registry Editor Version 5.00\r\n\r\n"
               u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language]\r\n"
               u"\"Language\"=\"Z\u00e4hler \U0001F600\"\r\n\r\n"),
       "Z\xC3\xA4hler \xF0\x9F\x98\x80",
       "Windows Registry Editor Version 5.00\r\n\r\n"
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language]\r\n"
       "\"Language\"=\"Z\xC3\xA4hler \xF0\x9F\x98\x80\"\r\n"
       "\"Added\"=\"x\"\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    hand_written(c.file);
    std::string text;
    EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kOk);
    EXPECT_EQ(text, c.language);
    ASSERT_EQ(reg::write_string(kLanguageKey, "Added", "x"), reg::kOk);
    EXPECT_EQ(orbtest::read_file(reg::store_path()), c.after_write);
    EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kOk);
    EXPECT_EQ(text, c.language);
  }

  // UTF-16 that does not decode is not read as anything, nor rewritten.
  for (const std::string& broken : {utf16le(u"[HKEY_LOCAL_MACHINE\\A]\r\n") + "x", utf16le(u"\"A\"=\"\xD800\"")}) {
    // The first broken file has one stray byte after whole code units; the second holds a lone
    // high surrogate. Each one must stay byte for byte as it was.
    hand_written(broken);
    std::string text;
    EXPECT_EQ(reg::read_string("A", "A", text), reg::kStoreError);
    EXPECT_EQ(reg::write_string("A", "B", "x"), reg::kStoreError);
    EXPECT_EQ(orbtest::read_file(reg::store_path()), broken);
  }
}

// For each unparsable line, the parsed values still read, anything not found reads as kStoreError,
// every kind of write is refused, and the file is left untouched.
TEST(Registry, ALineNotUnderstoodIsNeverLost) {
  const std::string good =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 QX\\Language]\n"
      "\"Language\"=\"3\"\n";
  constexpr const char* kDigits = "a dword needs exactly 8 hexadecimal digits";
  constexpr const char* kType = "a value that is neither \"text\" nor dword:<8 hex digits>";
  const struct {
    const char* line;
    bool before_keys;
    const char* why;  // as the refusal says it
  } cases[] = {
      {"\"Count\"=dword:0000001", false, kDigits},  // a digit short: not 1, nor 16
      {"\"Count\"=dword:000000001", false, kDigits},
      {"\"Count\"=dword:zz", false, kDigits},
      {"\"Count\"=dword:", false, kDigits},
      {"\"Count\"=hex:01,02", false, kType},
      {"\"Count\"=hex(2):25,00,\\", false, kType},
      {"\"Count\"=-", false, kType},
      {"\"Count\"=\"3\" and more", false, "something follows the text's closing quote"},
      {"\"Count\"=\"3", false, "the text has no closing quote"},
      {"\"Count=\"x", false, "no '=' after the value's name"},
      {"\"Count=x", false, "the value's name has no closing quote"},
      {"garbage line", false, "neither a [key], a \"name\"=value line nor a comment"},
      {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Half", false, "a [key] line without its closing ']'"},
      {"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]", false, "a key deletion ([-key]), which this store does not carry out"},
      {"[HKEY_LOCAL_MACHINE]", false, "an empty key path, or one holding a control character"},
      {"\"Count\"=dword:00000001", true, "a value outside any [key] that can be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The store's own good part is two lines, so an appended bad line is the file's third line and
    // one placed before the keys is its first.
    const std::string file = c.before_keys ? std::string(c.line) + "\n" + good : good + c.line + "\n";
    hand_written(file);
    // What was understood is read; what may be on the line is not "missing".
    std::string text;
    std::uint32_t number = 0;
    EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 QX\\Language", "Language", text), reg::kOk);
    EXPECT_EQ(text, "3");
    // Count may be on the unreadable line, so it is reported as a store error, not as missing; the
    // same holds for a key found nowhere.
    EXPECT_EQ(reg::read_dword("SOFTWARE\\ORB41 QX\\Language", "Count", number), reg::kStoreError);
    EXPECT_EQ(reg::read_string("SOFTWARE\\Elsewhere", "Main", text), reg::kStoreError);
    // No write goes through, so the line stays; the refusal names the file,
    // the line and what is wrong with it.
    EXPECT_EQ(reg::write_string("SOFTWARE\\ORB41 QX\\Language", "Language", "4"), reg::kStoreError);
    // The refusal names the file, the unreadable line and its reason, then says writes stay
    // blocked.
    EXPECT_EQ(reg::last_error_text(), reg::store_path() + ": line " + (c.before_keys ? "1" : "3") + ": " + c.why +
                                          "; nothing is written while the file holds such a line");
    EXPECT_EQ(reg::write_dword("SOFTWARE\\Elsewhere", "Count", 1), reg::kStoreError);
    EXPECT_EQ(reg::delete_value("SOFTWARE\\ORB41 QX\\Language", "Language"), reg::kStoreError);
    EXPECT_EQ(orbtest::read_file(reg::store_path()), file);
  }

  // The last line naming a value is the one in force: when that one is not
  // understood, neither is the value.
  hand_written(good + "\"Language\"=dword:0000001\n");
  std::string text;
  EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 QX\\Language", "Language", text), reg::kStoreError);

  // Mended by hand, the store takes writes again.
  hand_written(good + "\"Count\"=dword:00000001\n");
  std::uint32_t number = 0;
  EXPECT_EQ(reg::read_dword("SOFTWARE\\ORB41 QX\\Language", "Count", number), reg::kOk);
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(reg::write_string("SOFTWARE\\ORB41 QX\\Language", "Language", "4"), reg::kOk);
  // Once every line parses, a value found nowhere is plainly missing again.
  EXPECT_EQ(reg::read_string("SOFTWARE\\Elsewhere", "Main", text), reg::kMissing);
}

// Lines are counted as an editor counts them, LF or CR LF, with a
// byte-order mark and comments; the first line not understood is named and
// the others counted.
TEST(Registry, ARefusalNamesTheFirstLineNotUnderstood) {
  // Counting from the mark-prefixed header as line one, the sixth line (dword:1) is the first bad
  // one, and the hex line after it is the single further one.
  hand_written(
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; edited by hand\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language]\r\n"
      "\"Language\"=\"2\"\n"
      "\"Count\"=dword:1\r\n"
      "\"Other\"=hex:01\r\n");
  std::string text;
  EXPECT_EQ(reg::read_string(kLanguageKey, "Missing", text), reg::kStoreError);
  // The read refusal counts the further bad lines and says the value may be on the named line,
  // unlike the write refusal.
  EXPECT_EQ(reg::last_error_text(), reg::store_path() +
                                        ": line 6: a dword needs exactly 8 hexadecimal digits (and 1 more lines that "
                                        "cannot be read); the value may be on that line");
  // Values on lines that parse still read normally alongside the refusal.
  EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kOk);
  EXPECT_EQ(text, "2");
}

// Whether the store can be read whole, and so keeps what is written: the
// first line it does not understand is named (with how many follow); a store
// not made yet is whole.
TEST(Registry, TheCheckNamesTheFileAndItsFirstLineNotUnderstood) {
  // In the last case [SOFTWARE\A] without a prefix parses. The second, third and fifth lines do
  // not, so the second is named with two more after it.
  const struct {
    const char* name;
    const char* file;  // nullptr: no store file yet
    int rc;
    std::size_t line;
    const char* more;  // what the reason says of the lines after it
  } cases[] = {
      {"no file yet", nullptr, reg::kOk, 0, ""},
      {"whole", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"Language\"=\"2\"\n", reg::kOk, 0, ""},
      {"a broken quote", "; mine\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n\"Language\"=\"2\r\n", reg::kStoreError, 3,
       ""},
      {"three lines", "[SOFTWARE\\A]\n\"A\"=dword:1\n\"B\"=hex:01\n\"C\"=\"x\"\n[B\n", reg::kStoreError, 2,
       " (and 2 more lines that cannot be read)"},
  };
  // Each case starts with no store, so a missing file can be checked as "no file yet".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(reg::store_path());
    if (c.file != nullptr) hand_written(c.file);
    reg::StoreProblem problem;
    EXPECT_EQ(reg::check_store(problem), c.rc);
    EXPECT_EQ(problem.file, reg::store_path());
    EXPECT_EQ(problem.line, c.line);
    if (c.rc != reg::kOk) {
      const std::string said = reg::last_error_text();
      // rfind with position 0 checks that the message starts with the file and line.
      EXPECT_EQ(said.rfind(reg::store_path() + ": line " + std::to_string(c.line) + ": ", 0), 0u) << said;
      EXPECT_NE(said.find(std::string(c.more) + "; no setting is written while the file holds such a line"),
                std::string::npos)
          << said;
    }
  }
  // A file that cannot be read at all has no line to name.
  std::filesystem::remove(reg::store_path());
  std::filesystem::create_directory(reg::store_path());
  reg::StoreProblem problem;
  EXPECT_EQ(reg::check_store(problem), reg::kStoreError);
  EXPECT_EQ(problem.line, 0u);
  EXPECT_EQ(reg::last_error_text(), reg::store_path() + ": not a regular file");
  std::filesystem::remove(reg::store_path());
}

// The command-line tool says why it refuses, on its error output, and what
// it read or wrote goes through as before.
TEST(Registry, TheSettingsToolSaysWhyItRefuses) {
  // Runs the settings tool with the given arguments, gathers its lines of output into said, and
  // returns what tool.wait gives, compared below with the exit status.
  const auto run = [](const std::vector<std::string>& args, std::string& said) {
    orbtest::ChildProcess tool;
    std::vector<std::string> argv = {ORB_SETTINGS};
    argv.insert(argv.end(), args.begin(), args.end());
    tool.start(argv, true, true);
    said.clear();
    std::string line;
    while (tool.read_line(line, 30.0)) said += line + "\n";
    return tool.wait(30.0);
  };
  // The rows run in order: the set row changes the value the next get reads, and a rejected set
  // changes nothing.
  hand_written("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language]\n\"Language\"=\"2\"\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string said;
  } cases[] = {
      {{"get", kLanguageKey, "Language"}, 0, "2\n"},
      {{"get", kLanguageKey, "Missing"},
       1,
       "orb_settings: no value \"Missing\" under " + std::string(kLanguageKey) + "\n"},
      {{"set", "", "Language", "3"},
       1,
       "orb_settings: \"\" or \"Language\" is empty or holds a line break or another control character\n"},
      {{"set", kLanguageKey, "Language", "3"}, 0, ""},
      {{"get", kLanguageKey, "Language"}, 0, "3\n"},
      {{"check"}, 0, ""},
  };
  for (const auto& c : cases) {
    // The trace names the command and, where there is one, the value name.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 2 ? c.args[2] : ""));
    std::string said;
    EXPECT_EQ(run(c.args, said), c.status);
    EXPECT_EQ(said, c.said);
  }

  // A broken line: the refusal names it, and the file stays as it was.
  const std::string broken =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language]\n\"Language\"=\"2\"\n\"Count\"=dword:1\n";
  hand_written(broken);
  // Both set and set-dword stop at the unparsable third line with the same message, and the file
  // keeps its bytes.
  for (const std::vector<std::string>& args : {std::vector<std::string> {"set", kLanguageKey, "Language", "3"},
                                               std::vector<std::string> {"set-dword", kLanguageKey, "Count", "1"}}) {
    SCOPED_TRACE(args[0]);
    std::string said;
    EXPECT_EQ(run(args, said), 1);
    EXPECT_EQ(said, "orb_settings: " + reg::store_path() +
                        ": line 3: a dword needs exactly 8 hexadecimal digits; nothing is written while the file "
                        "holds such a line\n");
    EXPECT_EQ(orbtest::read_file(reg::store_path()), broken);
  }
  // Asked whether the file is whole, it names the line, whichever value it holds.
  std::string said;
  // check reports the same line but words the outcome as "no setting is written".
  EXPECT_EQ(run({"check"}, said), 1);
  EXPECT_EQ(said, "orb_settings: " + reg::store_path() +
                      ": line 3: a dword needs exactly 8 hexadecimal digits; no setting is written while the file "
                      "holds such a line\n");
}

TEST(Registry, TheUnnamedValueIsReadAndWrittenInItsPlace) {
  // The @ line is the unnamed value, reached with an empty name.
  hand_written("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Unnamed]\n@=\"first\"\n\"Named\"=dword:00000002\n");
  std::string text;
  ASSERT_EQ(reg::read_string("SOFTWARE\\Unnamed", "", text), reg::kOk);
  EXPECT_EQ(text, "first");
  ASSERT_EQ(reg::write_string("SOFTWARE\\Unnamed", "", "second"), reg::kOk);
  // The new text replaces the @ line where it stood, still before "Named".
  EXPECT_EQ(orbtest::read_file(reg::store_path()),
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Unnamed]\n@=\"second\"\n\"Named\"=dword:00000002\n");
  ASSERT_EQ(reg::delete_value("SOFTWARE\\Unnamed", ""), reg::kOk);
  EXPECT_EQ(reg::read_string("SOFTWARE\\Unnamed", "", text), reg::kMissing);
  std::uint32_t number = 0;
  EXPECT_EQ(reg::read_dword("SOFTWARE\\Unnamed", "Named", number), reg::kOk);
  EXPECT_EQ(number, 2u);
}

TEST(Registry, CommentsBlankLinesAndLineEndsStayInTheirPlace) {
  hand_written(
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; Language of ORB41, set by hand\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language]\r\n"
      "\"Language\"=\"2\"\r\n"
      "  ; the next one is for the modem\r\n"
      "\"Extra\"=dword:00000001\r\n"
      "\r\n"
      "# platform\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 Suite\\Platform]\r\n"
      "\"COM1\"=\"/dev/ttyUSB0\"\r\n");
  // LANGUAGE replaces the existing "Language" line, which keeps its spelling. Added goes after the
  // key's last value and before the blank line. Deleting COM1 leaves its key header, and the new
  // key is appended after a blank line, all with the file's CR LF endings.
  ASSERT_EQ(reg::write_string(kLanguageKey, "LANGUAGE", "3"), reg::kOk);
  ASSERT_EQ(reg::write_dword(kLanguageKey, "Added", 10), reg::kOk);
  ASSERT_EQ(reg::delete_value("SOFTWARE\\ORB41 Suite\\Platform", "COM1"), reg::kOk);
  ASSERT_EQ(reg::write_string("SOFTWARE\\ORB41 QX", "Main", "x"), reg::kOk);
  EXPECT_EQ(orbtest::read_file(reg::store_path()),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "; Language of ORB41, set by hand\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language]\r\n"
            "\"Language\"=\"3\"\r\n"
            "  ; the next one is for the modem\r\n"
            "\"Extra\"=dword:00000001\r\n"
            "\"Added\"=dword:0000000a\r\n"
            "\r\n"
            "# platform\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 Suite\\Platform]\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 QX]\r\n"
            "\"Main\"=\"x\"\r\n");
}

TEST(Registry, AFileWithoutItsLastLineEndTakesNewValues) {
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language]";
  // The files end without a line end, end in a bare CR, or hold only a key line. New lines must
  // not join the last one, so the original bytes stay at the front.
  for (const std::string& file : {key + "\n\"Language\"=\"2\"", key + "\r\n\"Language\"=\"2\"\r", key}) {
    SCOPED_TRACE(testing::PrintToString(file));
    hand_written(file);
    ASSERT_EQ(reg::write_string(kLanguageKey, "Added", "x"), reg::kOk);
    ASSERT_EQ(reg::write_string("SOFTWARE\\ORB41 QX", "Main", "y"), reg::kOk);
    std::string text;
    EXPECT_EQ(reg::read_string(kLanguageKey, "Added", text), reg::kOk);
    EXPECT_EQ(text, "x");
    EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 QX", "Main", text), reg::kOk);
    EXPECT_EQ(text, "y");
    EXPECT_EQ(orbtest::read_file(reg::store_path()).rfind(file, 0), 0u);
  }
}

// Masks with 07777 so only permission, setuid, setgid and sticky bits are compared, not the file
// type.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(Registry, TheFileKeepsItsModeAndANewOneIsPrivate) {
  // Whatever the umask lets through: the store holds the password hash.
  const mode_t umask_before = ::umask(0);
  const int rc = reg::write_string(kLanguageKey, "Language", "1");
  ::umask(umask_before);
  ASSERT_EQ(rc, reg::kOk);
  EXPECT_EQ(mode_of(reg::store_path()), 0600u);

  // An existing file keeps whatever mode it was given, whether wider or the same as a new file's.
  for (const mode_t mode : {0644u, 0640u, 0600u}) {
    ASSERT_EQ(::chmod(reg::store_path().c_str(), mode), 0);
    ASSERT_EQ(reg::write_string(kLanguageKey, "Language", std::to_string(mode)), reg::kOk);
    EXPECT_EQ(mode_of(reg::store_path()), mode);
  }
}

// Each case rebuilds both directories, makes the store path a link, writes through it, and checks
// that the target holds the values while the link stays a link.
TEST(Registry, AStoreReachedThroughALinkIsWrittenWhereTheLinkLeads) {
  namespace fs = std::filesystem;
  orbtest::TempDir elsewhere;
  const std::string store = reg::store_path();
  const std::string target = elsewhere.file("shared/registry.reg");
  struct Case {
    const char* label;
    std::function<void()> link;
    bool target_there;  // a dangling link gets its file
  };
  const std::vector<Case> cases = {
      {"absolute link", [&] { fs::create_symlink(target, store); }, true},
      {"relative link", [&] { fs::create_symlink(fs::relative(target, fs::path(store).parent_path()), store); }, true},
      {"chain of links",
       [&] {
         fs::create_symlink(target, elsewhere.file("middle.reg"));
         fs::create_symlink(elsewhere.file("middle.reg"), store);
       },
       true},
      {"dangling link", [&] { fs::create_symlink(target, store); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(fs::path(store).parent_path());
    fs::remove_all(elsewhere.path());
    fs::create_directories(fs::path(store).parent_path());
    fs::create_directories(fs::path(target).parent_path());
    if (c.target_there) {
      orbtest::write_file(target, "; shared by hand\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"Kept\"=\"yes\"\n");
      // Mode 0640 lets the test see that rewriting the target keeps its mode.
      ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }
    c.link();

    ASSERT_EQ(reg::write_string(kLanguageKey, "Language", "2"), reg::kOk);
    ASSERT_EQ(reg::write_dword(kLanguageKey, "Count", 7), reg::kOk);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(store))) << "the link is never replaced by a file";
    const std::string text = orbtest::read_file(target);
    EXPECT_NE(text.find("\"Language\"=\"2\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Count\"=dword:00000007"), std::string::npos) << text;
    if (c.target_there) {
      EXPECT_EQ(text.rfind("; shared by hand\n", 0), 0U) << text;
      EXPECT_EQ(mode_of(target), 0640u);
    }
    std::string value;
    EXPECT_EQ(reg::read_string(kLanguageKey, "Language", value), reg::kOk);
    EXPECT_EQ(value, "2");
    EXPECT_EQ(reg::delete_value(kLanguageKey, "Count"), reg::kOk);
    EXPECT_EQ(orbtest::read_file(target).find("Count"), std::string::npos);
    // Nothing is left beside the link or its target but the lock.
    for (const std::string& dir : {fs::path(store).parent_path().string(), fs::path(target).parent_path().string()}) {
      for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "registry.reg" || name == "registry.reg.lock") << name;
      }
    }
  }
  fs::remove_all(fs::path(store).parent_path());
}

TEST(Registry, NamesWithLineBreaksOrControlCharactersAreRefused) {
  ASSERT_EQ(reg::write_string(kLanguageKey, "Language", "1"), reg::kOk);
  const std::string before = orbtest::read_file(reg::store_path());
  const struct {
    std::string key;
    std::string name;
  } cases[] = {
      {"SOFTWARE\\A\nB", "Name"}, {"SOFTWARE\\A\r", "Name"}, {std::string("SOFTWARE\\A\0B", 12), "Name"},
      {"SOFTWARE\\A", "Na\nme"},  {"SOFTWARE\\A", "Na\tme"}, {"SOFTWARE\\A", "\x7F"},
      {"SOFTWARE\\A", "\x1B[2J"},
  };
  // Each bad key or name is refused by every operation with kInvalidKey, and key_exists says no.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key + "|" + c.name));
    EXPECT_EQ(reg::write_string(c.key, c.name, "x"), reg::kInvalidKey);
    EXPECT_EQ(reg::write_dword(c.key, c.name, 1), reg::kInvalidKey);
    EXPECT_EQ(reg::delete_value(c.key, c.name), reg::kInvalidKey);
    std::string text;
    EXPECT_EQ(reg::read_string(c.key, c.name, text), reg::kInvalidKey);
    EXPECT_FALSE(reg::key_exists(c.key + "\\" + c.name));
  }
  // No refused call may have touched the file.
  EXPECT_EQ(orbtest::read_file(reg::store_path()), before);
}

TEST(Registry, StringValuesRoundTripWhateverTheyHold) {
  // The values cover line breaks, quotes, backslashes, typed escapes, a tab, an embedded NUL,
  // non-ASCII bytes and the empty string.
  const std::vector<std::string> values = {
      "two\nlines",
      "cr lf\r\n",
      "say \"hi\"",
      "C:\\new\\table",
      "ends in a backslash\\",
      "\\\"",
      "\\n as typed",
      "tab\there",
      std::string("nul\0inside", 10),
      "Z\xC3\xA4hler",
      "",
      "\"",
      "\\",
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(reg::write_string(kLanguageKey, "V" + std::to_string(i), values[i]), reg::kOk);
  }
  // One line per value, escaped as regedit escapes, and nothing else.
  const std::string file = orbtest::read_file(reg::store_path());
  // Quotes and backslashes get a backslash before them, and a newline becomes \n, so each value
  // stays on one line.
  EXPECT_NE(file.find("\"V2\"=\"say \\\"hi\\\"\"\n"), std::string::npos);
  EXPECT_NE(file.find("\"V3\"=\"C:\\\\new\\\\table\"\n"), std::string::npos);
  EXPECT_NE(file.find("\"V0\"=\"two\\nlines\"\n"), std::string::npos);
  // Putting the same bytes back as a new file makes the store read them afresh rather than reuse
  // what it holds.
  hand_written(file);  // read afresh
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string text;
    EXPECT_EQ(reg::read_string(kLanguageKey, "V" + std::to_string(i), text), reg::kOk) << i;
    EXPECT_EQ(text, values[i]) << i;
  }
  // A write still succeeds, so every escaped line was parsed.
  EXPECT_EQ(reg::write_string(kLanguageKey, "After", "ok"), reg::kOk);
}

TEST(Registry, AStoreBeyondTheSizeLimitIsRefusedUnread) {
  // 100 MB of zero bytes (a sparse file: nothing is written to disk).
  hand_written("");
  // truncate extends the empty file to 100,000,000 bytes without writing them.
  ASSERT_EQ(::truncate(reg::store_path().c_str(), 100'000'000), 0);
  std::string text;
  EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kStoreError);
  EXPECT_EQ(reg::write_string(kLanguageKey, "Language", "1"), reg::kStoreError);
  EXPECT_FALSE(reg::key_exists(kLanguageKey));
  // The refused write left the oversized file as it was.
  EXPECT_EQ(std::filesystem::file_size(reg::store_path()), 100'000'000u);

  // The limit itself is a store; a byte more is not.
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Language]\n\"Language\"=\"2\"\n";
  // One ';' comment of x's padded so that comment, newline and key total exactly kMaxStoreBytes;
  // the assert below confirms the count.
  std::string file = ";" + std::string(reg::kMaxStoreBytes - key.size() - 2, 'x') + "\n" + key;
  ASSERT_EQ(file.size(), reg::kMaxStoreBytes);
  hand_written(file);
  EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kOk);
  // A write that would grow it beyond the limit is refused.
  EXPECT_EQ(reg::write_string(kLanguageKey, "Language", "22"), reg::kStoreError);
  EXPECT_EQ(std::filesystem::file_size(reg::store_path()), reg::kMaxStoreBytes);
  // One byte over the limit and even a read is refused.
  hand_written(file + "\n");
  EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kStoreError);
}

TEST(Registry, ALargeStoreIsReadWhole) {
  // 40,000 keys; read key by key from a store searched line by line, this
  // outlasts the test's time-out.
  constexpr int kKeys = 40000;
  std::string file;
  for (int i = 0; i < kKeys; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bulk\\Key%d]\n\"Value\"=dword:%08x\n", i, i);
    file += line;
  }
  hand_written(file);
  for (int i = 0; i < kKeys; ++i) {
    std::uint32_t number = 0;
    // Keys and names are given in another case, which must still find every one of the 40,000.
    ASSERT_EQ(reg::read_dword("software\\bulk\\KEY" + std::to_string(i), "value", number), reg::kOk) << i;
    ASSERT_EQ(number, static_cast<std::uint32_t>(i));
  }
  // A write to the last key must leave the first one readable.
  ASSERT_EQ(reg::write_dword("SOFTWARE\\Bulk\\Key39999", "Value", 7), reg::kOk);
  std::uint32_t number = 0;
  EXPECT_EQ(reg::read_dword("SOFTWARE\\Bulk\\Key39999", "Value", number), reg::kOk);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(reg::read_dword("SOFTWARE\\Bulk\\Key0", "Value", number), reg::kOk);
  EXPECT_EQ(number, 0u);
  // A parent path with only subkeys under it counts as existing.
  EXPECT_TRUE(reg::key_exists("SOFTWARE\\Bulk"));
}

// Each case makes the store path a FIFO, a directory or a link to a device, and every call must
// return kStoreError or false.
TEST(Registry, AStoreThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string path = reg::store_path();
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"directory", [&] { std::filesystem::create_directory(path); }},
      {"link to a device", [&] { std::filesystem::create_symlink("/dev/null", path); }},
  };
  for (const auto& [label, make] : cases) {
    SCOPED_TRACE(label);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove_all(path);
    make();
    // Calls go through call_unless_blocked with the path, since a FIFO opened for reading waits
    // for a writer.
    const auto read = orbtest::call_unless_blocked(path, [] {
      std::string text;
      return reg::read_string(kLanguageKey, "Language", text);
    });
    EXPECT_EQ(read, reg::kStoreError);
    EXPECT_EQ(orbtest::call_unless_blocked(path, [] { return reg::key_exists(kLanguageKey); }), false);
    EXPECT_EQ(orbtest::call_unless_blocked(path, [] { return reg::write_string(kLanguageKey, "Language", "1"); }),
              reg::kStoreError);
    EXPECT_EQ(orbtest::call_unless_blocked(path, [] { return reg::delete_value(kLanguageKey, "Language"); }),
              reg::kStoreError);
    // Nor does the refusal wait for the lock another program holds.
    const int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    EXPECT_EQ(orbtest::call_unless_blocked(path, [] { return reg::write_string(kLanguageKey, "Language", "1"); }),
              reg::kStoreError);
    ::close(lock);
    // The refusal must leave the thing at the store path in place, not remove or replace it.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  }
}

}  // namespace
