/*
 * Tests the INI reader and writer through File: text or a file is parsed into sections of items,
 * lookups ignore case, typed getters and putters change items, and to_text or write serialise
 * every value quoted and escaped. The helpers section_names and value_of turn the one-based
 * section enumeration and the code-returning getters into plain lists and strings, so one
 * expectation can compare a whole result. The later tests go beneath read. decode_text keeps valid
 * UTF-8, reads other 8-bit text as Windows-1252 and reads UTF-16 after its mark. It refuses bytes
 * holding a NUL. cut_utf8 trims text to a byte size. Each file-based test writes into its own
 * TempDir.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/text_file.h"
#include "platform/utf8.h"
#include "tests/support/bounded_call.h"
#include "tests/support/temp_dir.h"

namespace {

using plat::ini::File;

// Asks for sections n = 1, 2, ... until section_name stops returning kOk. Numbering starts at 1,
// because index 0 gives kNoSuchSection, so a loop starting at 0 would always return an empty list.
std::vector<std::string> section_names(const File& f) {
  std::vector<std::string> out;
  std::string name;
  for (int n = 1; f.section_name(n, name) == plat::ini::kOk; ++n) out.push_back(name);
  return out;
}

// A failed lookup comes back as "<error N>" carrying the code, so it shows up as a mismatched
// string in the expectation instead of a stale or empty v.
std::string value_of(const File& f, const std::string& section, const std::string& item) {
  std::string v;
  const int rc = f.get_string(section, item, v);
  return rc == plat::ini::kOk ? v : "<error " + std::to_string(rc) + ">";
}

TEST(IniFile, KeepsFileOrderOfSectionsAndItems) {
  orbtest::TempDir dir;
  // The literal is split after each hex escape run because a C++ hex escape takes every following
  // hex digit, and "e" and "b" are hex digits that would otherwise be swallowed into the escape.
  orbtest::write_file(dir.file("lang.ini"),
                      "[English]\nZoom = Zoom\nAbout = About\n"
                      "[Deutsch]\nZoom = Vergr\xC3\xB6\xC3\x9F"
                      "ern\nAbout = \xC3\x9C"
                      "ber\n");
  File f;
  ASSERT_EQ(f.read(dir.file("lang.ini")), plat::ini::kOk);

  // A File built with the default constructor keeps sections in file order.
  EXPECT_EQ(section_names(f), (std::vector<std::string> {"English", "Deutsch"}));
  std::string name;
  // Valid indices here are 1 and 2: 0 is below the range and 3 is one past the two sections.
  EXPECT_EQ(f.section_name(0, name), plat::ini::kNoSuchSection);
  EXPECT_EQ(f.section_name(3, name), plat::ini::kNoSuchSection);
  // to_text quotes bare values, writes " = " between name and value, and puts one blank line
  // between sections but none after the last.
  EXPECT_EQ(f.to_text(),
            "[English]\nZoom = \"Zoom\"\nAbout = \"About\"\n\n"
            "[Deutsch]\nZoom = \"Vergr\xC3\xB6\xC3\x9F"
            "ern\"\nAbout = \"\xC3\x9C"
            "ber\"\n");
}

TEST(IniFile, SortedObjectListsAlphabeticallyIgnoringCase) {
  // A byte-wise sort would put "Gamma" before "alpha".
  const std::string text = "[beta]\nb = 1\n[Gamma]\nzeta = 1\nAlpha = 2\nmid = 3\n[alpha]\nx = 1\n";
  // true asks for sorted sections and items, compared ignoring case: "alpha" < "beta" < "Gamma",
  // and within Gamma "Alpha" < "mid" < "zeta", where a byte-wise order would differ.
  File sorted(true);
  sorted.parse(text);
  EXPECT_EQ(section_names(sorted), (std::vector<std::string> {"alpha", "beta", "Gamma"}));
  EXPECT_EQ(sorted.to_text(),
            "[alpha]\nx = \"1\"\n\n[beta]\nb = \"1\"\n\n[Gamma]\nAlpha = \"2\"\nmid = \"3\"\nzeta = \"1\"\n");

  // Sections and items added later take their sorted place too.
  sorted.put_string("ALPHA2", "k", "v");
  // An item put into an existing sorted section lands between its neighbours: "Beta" goes after
  // "Alpha" and before "mid".
  sorted.put_string("Gamma", "Beta", "4");
  // "ALPHA2" shares the case-folded prefix of "alpha" and is longer, so it sorts right after it
  // and before "beta".
  EXPECT_EQ(section_names(sorted), (std::vector<std::string> {"alpha", "ALPHA2", "beta", "Gamma"}));
  EXPECT_EQ(sorted.to_text(),
            "[alpha]\nx = \"1\"\n\n[ALPHA2]\nk = \"v\"\n\n[beta]\nb = \"1\"\n\n"
            "[Gamma]\nAlpha = \"2\"\nBeta = \"4\"\nmid = \"3\"\nzeta = \"1\"\n");

  // Without the flag, the same text keeps file order, with "Gamma" still ahead of "alpha".
  File unsorted;
  unsorted.parse(text);
  EXPECT_EQ(section_names(unsorted), (std::vector<std::string> {"beta", "Gamma", "alpha"}));
}

TEST(IniFile, LookupsIgnoreCaseAndRepeatsKeepTheFirst) {
  File f;
  // [PORT] names the same section as [Port] when case is ignored, so its items join the first
  // section instead of opening a third. Both later rate spellings repeat the first Rate.
  f.parse(
      "[Port]\nRate = 9600\nrate = 1200\n"
      "[Other]\nX = 1\n"
      "[PORT]\nBits = 8\nRATE = 300\n");

  // Two sections, not three, because the third header merged into Port.
  EXPECT_EQ(f.section_count(), 2);
  // The kept section name is the spelling of its first header.
  EXPECT_EQ(section_names(f), (std::vector<std::string> {"Port", "Other"}));
  EXPECT_TRUE(f.section_exists("pOrT"));
  // Rate, counted once, and Bits from the merged header; the repeats add nothing.
  EXPECT_EQ(f.item_count("port"), 2);
  // 9600 rather than 1200 or 300, because the first of the three spellings wins.
  EXPECT_EQ(value_of(f, "PORT", "RATE"), "9600");
  EXPECT_EQ(value_of(f, "port", "bits"), "8");
  EXPECT_TRUE(f.item_exists("port", "BITS"));
  EXPECT_FALSE(f.item_exists("port", "Parity"));
  // item_count returns either a count or an error code, so a caller must compare it with
  // kNoSuchSection before using it as a count.
  EXPECT_EQ(f.item_count("Missing"), plat::ini::kNoSuchSection);

  std::string v;
  EXPECT_EQ(f.get_string("Missing", "Rate", v), plat::ini::kNoSuchSection);
  // A known section without the item gives kNoSuchItem, kept apart from the missing-section code
  // checked just before.
  EXPECT_EQ(f.get_string("Port", "Parity", v), plat::ini::kNoSuchItem);
}

TEST(IniFile, SkipsMalformedLinesAndLoadsTheRest) {
  orbtest::TempDir dir;
  // Byte-order mark, CR LF line ends, and between the good lines: an item
  // before any section, a line without "=", a header without "]", a line
  // with no name, comments and blank lines.
  orbtest::write_file(dir.file("bad.ini"),
                      "\xEF\xBB\xBF"
                      "Orphan = 1\r\n"
                      "[First]\r\n"
                      "A = 1\r\n"
                      "just some words\r\n"
                      "  ; a comment = not an item\r\n"
                      "# another = comment\r\n"
                      "   \t \r\n"
                      "= no name\r\n"
                      "B = 2\r\n"
                      "[Broken\r\n"
                      "Lost = 3\r\n"
                      "  [Second]  \r\n"
                      "C = 3\r\n"
                      "D=4");
  File f;
  ASSERT_EQ(f.read(dir.file("bad.ini")), plat::ini::kOk);
  // Lost is absent from First as well: after a header without "]", items are dropped rather than
  // joined to the previous section. The header padded with blanks is still read, the last line
  // loads without a line end, and "D=4" needs no spaces around "=".
  EXPECT_EQ(f.to_text(), "[First]\nA = \"1\"\nB = \"2\"\n\n[Second]\nC = \"3\"\nD = \"4\"\n");
}

// One item line inside section S, and the value get_string should return for V.
struct ValueCase {
  const char* line;
  const char* value;
};

TEST(IniFile, ReadsBareAndQuotedValues) {
  // Bare values are trimmed at both ends. A value is unquoted and unescaped only when it starts
  // and ends with an unescaped quote. An opening quote with no close, an escaped final quote, or
  // two quoted pieces leave the text unchanged. ";" inside a value is kept.
  const ValueCase cases[] = {
      {"V = plain", "plain"},
      {"V=tight", "tight"},
      {"  V  =   padded value \t", "padded value"},
      {"V =", ""},
      {"V = \"\"", ""},
      {"V = \"  kept blanks  \"", "  kept blanks  "},
      {R"(V = "q\" b\\ n\n r\r t\t")", "q\" b\\ n\n r\r t\t"},
      {R"(V = C:\temp\new\table.ini)", R"(C:\temp\new\table.ini)"},
      // Inside quotes only the known escapes are undone.
      {R"(V = "C:\Data\x")", R"(C:\Data\x)"},
      {"V = a = b", "a = b"},
      {"V = say \"hi\"", "say \"hi\""},
      {"V = \"unterminated", "\"unterminated"},
      {R"(V = "escaped end\")", R"("escaped end\")"},
      {"V = \"a\" \"b\"", "\"a\" \"b\""},
      {"V = 1 ; not a comment", "1 ; not a comment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    File f;
    // Each case uses a fresh File, since a second V in the same section would be a repeat, and the
    // first value would win.
    f.parse(std::string("[S]\n") + c.line + "\n");
    EXPECT_EQ(value_of(f, "S", "V"), c.value);
  }
}

TEST(IniFile, QuotingRoundTripsThroughWriteAndRead) {
  // Each value needs quoting or escaping when written: blanks at the ends, quotes, backslashes,
  // line breaks and tabs, and text shaped like a header, comment or item.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Plain", "hello"},
      {"Empty", ""},
      {"Blanks", "  lead and trail  "},
      {"Quotes", "say \"hi\""},
      {"Path", R"(C:\Program Files\ORB\)"},
      {"Breaks", "one\ntwo\r\nthree\tfour"},
      {"LooksLikeSyntax", "[Section] ; # a = b"},
      {"Unicode", "Espa\xC3\xB1ol \xE2\x82\xAC"},
  };
  File out;
  for (const auto& [name, value] : values) out.put_string("Values", name, value);
  // This value itself starts and ends with a quote, so it must be escaped on write, or reading it
  // back would strip those quotes.
  out.put_string("Second", "Path", R"("C:\x")");

  orbtest::TempDir dir;
  ASSERT_EQ(out.write(dir.file("out.ini")), plat::ini::kOk);
  const std::string written = orbtest::read_file(dir.file("out.ini"));
  // The raw file is checked: quotes and backslashes get a backslash, and LF, CR and tab become \n,
  // \r and \t, so each item stays on one line.
  EXPECT_NE(written.find("\nQuotes = \"say \\\"hi\\\"\"\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\nBreaks = \"one\\ntwo\\r\\nthree\\tfour\"\n"), std::string::npos) << written;
  // The backslash in the Second path is doubled, and a blank line separates the sections in the
  // file as well.
  EXPECT_NE(written.find("\"\n\n[Second]\nPath = \"\\\"C:\\\\x\\\"\"\n"), std::string::npos) << written;
  // write stores exactly the to_text string.
  EXPECT_EQ(written, out.to_text());

  File in;
  ASSERT_EQ(in.read(dir.file("out.ini")), plat::ini::kOk);
  for (const auto& [name, value] : values) EXPECT_EQ(value_of(in, "Values", name), value) << name;
  EXPECT_EQ(value_of(in, "Second", "Path"), R"("C:\x")");
  // Reading the file back and serialising it again gives the same bytes.
  EXPECT_EQ(in.to_text(), written);
}

TEST(IniFile, JoinsContinuationItems) {
  File f;
  // An item named "<name> LineNNNN" is a part of <name>, with case ignored in both name and
  // suffix. Parts are joined in number order, not line order. Missing 0004 stops the join, so 0005
  // is not used. A plain item such as Whole wins over its parts.
  f.parse(
      "[Help]\n"
      "Text Line0002 = \" and \"\n"
      "Text Line0001 = first\n"
      "text line0003 = third\n"
      "Text Line0005 = after a gap\n"
      "Whole = kept\n"
      "Whole Line0001 = ignored\n"
      "Gap Line0002 = no first part\n");

  // The quoted Line0002 keeps its blanks: "first" + " and " + "third" gives "first and third".
  EXPECT_EQ(value_of(f, "Help", "Text"), "first and third");
  EXPECT_EQ(value_of(f, "help", "TEXT"), "first and third");
  EXPECT_TRUE(f.item_exists("Help", "Text"));
  EXPECT_EQ(value_of(f, "Help", "Whole"), "kept");
  // Gap has only a Line0002 part, and with no Line0001 the join never starts.
  EXPECT_FALSE(f.item_exists("Help", "Gap"));
  std::string v;
  EXPECT_EQ(f.get_string("Help", "Gap", v), plat::ini::kNoSuchItem);

  // Putting or removing the whole value retires its parts.
  f.put_string("Help", "Text", "short");
  EXPECT_EQ(value_of(f, "Help", "Text"), "short");
  // The parts are removed as items too, not only hidden behind the new value.
  EXPECT_FALSE(f.item_exists("Help", "Text Line0001"));
  EXPECT_TRUE(f.remove_item("Help", "Whole"));
  EXPECT_FALSE(f.item_exists("Help", "Whole Line0001"));
  // A second remove finds nothing and returns false.
  EXPECT_FALSE(f.remove_item("Help", "Whole"));
}

// The text after "N = ", the code get_int should return, and the number expected when that code is
// kOk.
struct IntCase {
  const char* text;
  int rc;
  long value;
};

TEST(IniFile, GetIntTakesDecimalWithSignAndBlanksOnly) {
  // Only optional blanks, one sign and decimal digits pass. A quoted number is unquoted first. 007
  // reads as 7, with no octal. The smallest 64-bit long is accepted, while a number past the long
  // range gives kNotANumber instead of being clamped.
  const IntCase cases[] = {
      {"42", plat::ini::kOk, 42},          {"  -7  ", plat::ini::kOk, -7},
      {"+15", plat::ini::kOk, 15},         {"\"19200\"", plat::ini::kOk, 19200},
      {"007", plat::ini::kOk, 7},          {"-9223372036854775808", plat::ini::kOk, -9223372036854775807L - 1},
      {"", plat::ini::kNotANumber, 0},     {"   ", plat::ini::kNotANumber, 0},
      {"12x", plat::ini::kNotANumber, 0},  {"abc", plat::ini::kNotANumber, 0},
      {"1.5", plat::ini::kNotANumber, 0},  {"1,000", plat::ini::kNotANumber, 0},
      {"1 2", plat::ini::kNotANumber, 0},  {"+-3", plat::ini::kNotANumber, 0},
      {"- 3", plat::ini::kNotANumber, 0},  {"+", plat::ini::kNotANumber, 0},
      {"0x10", plat::ini::kNotANumber, 0}, {"99999999999999999999999", plat::ini::kNotANumber, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("value: ") + c.text);
    File f;
    f.parse(std::string("[S]\nN = ") + c.text + "\n");
    // This sentinel has to survive every failure: get_int must leave value untouched unless it
    // returns kOk.
    long value = 12345;
    EXPECT_EQ(f.get_int("S", "N", value), c.rc);
    EXPECT_EQ(value, c.rc == plat::ini::kOk ? c.value : 12345);
  }

  File f;
  f.parse("[S]\nN = 1\n");
  long value = 0;
  // A missing item and a missing section get their own codes, not kNotANumber.
  EXPECT_EQ(f.get_int("S", "M", value), plat::ini::kNoSuchItem);
  EXPECT_EQ(f.get_int("T", "N", value), plat::ini::kNoSuchSection);
}

TEST(IniFile, PutAddsOrReplacesInPlace) {
  File f;
  f.parse("[Port]\nRate = 9600\nBits = 8\n");
  // The lookup ignores case, so Rate is replaced in place, keeping the file's spelling and its
  // place ahead of Bits; the value is written as text.
  f.put_int("PORT", "rate", -1200);
  // A new item is appended to its section, and a new section to the end.
  f.put_string("Port", "Parity", "None");
  f.put_int("New", "Count", 3);

  EXPECT_EQ(f.to_text(), "[Port]\nRate = \"-1200\"\nBits = \"8\"\nParity = \"None\"\n\n[New]\nCount = \"3\"\n");
  long rate = 0;
  EXPECT_EQ(f.get_int("Port", "Rate", rate), plat::ini::kOk);
  EXPECT_EQ(rate, -1200);
  // "bits" finds Bits ignoring case; the second remove has nothing left to find.
  EXPECT_TRUE(f.remove_item("Port", "bits"));
  EXPECT_FALSE(f.remove_item("Port", "Bits"));
  EXPECT_FALSE(f.remove_item("Nowhere", "Bits"));
  // Rate and Parity remain.
  EXPECT_EQ(f.item_count("Port"), 2);
}

TEST(IniFile, ReadAddsToWhatIsThere) {
  orbtest::TempDir dir;
  orbtest::write_file(dir.file("more.ini"), "[Port]\nRate = 1200\nBits = 7\n[Extra]\nX = 1\n");
  File f;
  // read merges into existing content. Rate already holds 9600, so the file's 1200 counts as a
  // repeat and is dropped. Bits and [Extra] are added.
  f.put_string("Port", "Rate", "9600");
  ASSERT_EQ(f.read(dir.file("more.ini")), plat::ini::kOk);
  EXPECT_EQ(f.to_text(), "[Port]\nRate = \"9600\"\nBits = \"7\"\n\n[Extra]\nX = \"1\"\n");
}

TEST(IniFile, MissingOrUnreadableFileLeavesObjectAsItWas) {
  orbtest::TempDir dir;
  File f;
  f.put_string("Keep", "A", "1");
  const std::string before = f.to_text();

  EXPECT_EQ(f.read(dir.file("missing.ini")), plat::ini::kCannotOpen);
  // A directory path cannot be opened as a file either.
  EXPECT_EQ(f.read(dir.path()), plat::ini::kCannotOpen);
  // Failed reads change nothing already there.
  EXPECT_EQ(f.to_text(), before);
}

TEST(IniFile, AFifoIsRefusedWithoutWaitingForAWriter) {
  orbtest::TempDir dir;
  const std::string fifo = dir.file("language.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  File f;
  f.put_string("Keep", "A", "1");
  const std::string before = f.to_text();
  // Opening a FIFO for reading blocks until a writer appears, so read must return kCannotOpen
  // instead of waiting for one.
  EXPECT_EQ(orbtest::call_unless_blocked(fifo, [&] { return f.read(fifo); }), plat::ini::kCannotOpen);
  EXPECT_EQ(f.to_text(), before);
}

TEST(IniFile, AFileOfManySectionsIsReadWhole) {
  // Each section header once looked up among all the ones before: 160,000
  // sections took more than a minute, and this many runs far past the test's
  // time limit. How parsing grows is measured by ini_bench, not here.
  constexpr int kSections = 400000;
  // Each section holds one item, so section_count equals kSections only if no two headers were
  // merged.
  std::string text;
  for (int i = 0; i < kSections; ++i) {
    text += "[Section " + std::to_string(i) + "]\nSTRING01 = \"AT" + std::to_string(i) + "\"\n";
  }
  File f;
  f.parse(text);
  ASSERT_EQ(f.section_count(), kSections);
  int wrong = 0;
  for (int i = 0; i < kSections; i += 997) {
    // Lookups use different letter case from the file, so case-blind lookup is exercised at this
    // size too.
    wrong += value_of(f, "SECTION " + std::to_string(i), "string01") == "AT" + std::to_string(i) ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0);
  // The last section is checked separately, as the sampling steps do not land on it.
  EXPECT_EQ(value_of(f, "section " + std::to_string(kSections - 1), "STRING01"), "AT" + std::to_string(kSections - 1));
}

TEST(IniFile, WriteToUnopenablePathFails) {
  orbtest::TempDir dir;
  File f;
  f.put_string("S", "A", "1");
  // A path under missing directories, and a directory itself, both give kCannotWrite.
  EXPECT_EQ(f.write(dir.file("no/such/dir/out.ini")), plat::ini::kCannotWrite);
  EXPECT_EQ(f.write(dir.path()), plat::ini::kCannotWrite);
}

TEST(IniFile, ReadsWindows1252AndUtf8Files) {
  struct FileCase {
    const char* label;
    std::string bytes;
  };
  // The same values in an 8-bit encoding, in UTF-8, and in UTF-8 after a byte-order mark must all
  // read back as the same UTF-8.
  const FileCase cases[] = {
      {"windows-1252", "[Languages]\nES = Espa\xF1ol\nPT = Portugu\xEAs\nPrice = 5 \x80\n"},
      {"utf-8", "[Languages]\nES = Espa\xC3\xB1ol\nPT = Portugu\xC3\xAAs\nPrice = 5 \xE2\x82\xAC\n"},
      {"utf-8 with mark",
       "\xEF\xBB\xBF[Languages]\nES = Espa\xC3\xB1ol\nPT = Portugu\xC3\xAAs\nPrice = 5 \xE2\x82\xAC\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    orbtest::TempDir dir;
    orbtest::write_file(dir.file("lang.ini"), c.bytes);
    File f;
    ASSERT_EQ(f.read(dir.file("lang.ini")), plat::ini::kOk);
    EXPECT_EQ(section_names(f), std::vector<std::string> {"Languages"});
    EXPECT_EQ(value_of(f, "Languages", "ES"), "Espa\xC3\xB1ol");
    EXPECT_EQ(value_of(f, "Languages", "PT"), "Portugu\xC3\xAAs");
    EXPECT_EQ(value_of(f, "Languages", "Price"), "5 \xE2\x82\xAC");
  }
}

// The same text with other line ends and in other encodings, as File::read
// and read_shared (the language file's reading) take it; what is no text is
// refused by both with the same reason, which names the file.
TEST(IniFile, EveryLineEndAndEncodingIsReadAndWhatIsNoTextIsRefused) {
  // Builds UTF-16 bytes: the mark first, then each code unit split into a high and a low byte and
  // written in the chosen order.
  const auto utf16 = [](std::u16string_view text, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t u : text) {
      const char high = static_cast<char>(u >> 8);
      const char low = static_cast<char>(u & 0xFF);
      out += big_endian ? std::string {high, low} : std::string {low, high};
    }
    return out;
  };
  struct FileCase {
    const char* label;
    std::string bytes;
    const char* refused;  // the reason, or null when it is read
  };
  // Every readable case must give the same two sections; "\n\r" in the mixed case counts as two
  // line ends. In the unmarked UTF-16 case, "[" is followed by a zero byte, hence byte 1. For the
  // picture, the eight signature bytes fill bytes 0 to 7, so the first NUL is byte 8; the length
  // is passed explicitly because the literal holds NULs.
  const FileCase cases[] = {
      {"LF", "[A]\nx = 1\ny = \xC3\xB1\n[B]\nz = 3\n", nullptr},
      {"CR LF", "[A]\r\nx = 1\r\ny = \xC3\xB1\r\n[B]\r\nz = 3\r\n", nullptr},
      {"CR", "[A]\rx = 1\ry = \xC3\xB1\r[B]\rz = 3\r", nullptr},
      {"mixed, no end at the end", "[A]\rx = 1\r\ny = \xF1\n\r[B]\rz = 3", nullptr},
      {"UTF-16 LE, CR LF", utf16(u"[A]\r\nx = 1\r\ny = \u00F1\r\n[B]\r\nz = 3\r\n", false), nullptr},
      {"UTF-16 BE, CR", utf16(u"[A]\rx = 1\ry = \u00F1\r[B]\rz = 3\r", true), nullptr},
      {"UTF-16 without its mark", utf16(u"[A]\r\nx = 1\r\n", false).substr(2), "not a text file: a NUL at byte 1"},
      {"a picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "not a text file: a NUL at byte 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    orbtest::TempDir dir;
    const std::string path = dir.file("file.ini");
    orbtest::write_file(path, c.bytes);
    File f;
    const int rc = f.read(path);
    // The reason is saved before read_shared runs, so the later check shows read_shared leaves the
    // same text for a refused file.
    const std::string why = plat::ini::last_error_text();
    int shared_rc = 0;
    // read_shared returns a pointer and reports its code through shared_rc; a refused file gives
    // null and kCannotOpen.
    const auto shared = plat::ini::read_shared(path, &shared_rc);
    if (c.refused != nullptr) {
      EXPECT_EQ(rc, plat::ini::kCannotOpen);
      EXPECT_EQ(why, path + ": " + c.refused);
      EXPECT_EQ(shared, nullptr);
      EXPECT_EQ(shared_rc, plat::ini::kCannotOpen);
      EXPECT_EQ(plat::ini::last_error_text(), why);
      continue;
    }
    ASSERT_EQ(rc, plat::ini::kOk);
    ASSERT_NE(shared, nullptr);
    // Both the File read into and the shared one must serialise alike and record nothing in
    // rejected().
    for (const File* read : {static_cast<const File*>(&f), shared.get()}) {
      EXPECT_EQ(read->to_text(), "[A]\nx = \"1\"\ny = \"\xC3\xB1\"\n\n[B]\nz = \"3\"\n");
      EXPECT_TRUE(read->rejected().empty());
    }
  }
}

// Input bytes and the expected text; where decoding should fail, text holds the expected reason
// instead.
struct DecodeCase {
  const char* label;
  std::string bytes;
  std::string text;
};

TEST(TextDecode, KeepsValidUtf8AndReadsAnythingElseAsWindows1252) {
  // The byte-order mark is dropped whether the rest is UTF-8 or not. Bytes undefined in
  // Windows-1252 each become a two-byte UTF-8 sequence instead of an error.
  const DecodeCase cases[] = {
      {"ascii", "plain text", "plain text"},
      {"empty", "", ""},
      {"utf-8", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"mark dropped", "\xEF\xBB\xBFok", "ok"},
      {"latin letters", "Espa\xF1ol Portugu\xEAs \xFF", "Espa\xC3\xB1ol Portugu\xC3\xAAs \xC3\xBF"},
      {"no-break space", "\xA0", "\xC2\xA0"},
      {"1252 punctuation", "\x80\x82\x85\x91\x92\x93\x94\x96\x97\x99",
       "\xE2\x82\xAC\xE2\x80\x9A\xE2\x80\xA6\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x93\xE2\x80\x94"
       "\xE2\x84\xA2"},
      {"1252 more punctuation", "\x84\x86\x87\x89\x8B\x95\x9B",
       "\xE2\x80\x9E\xE2\x80\xA0\xE2\x80\xA1\xE2\x80\xB0\xE2\x80\xB9\xE2\x80\xA2\xE2\x80\xBA"},
      {"1252 letters", "\x83\x88\x8A\x8C\x8E\x98\x9A\x9C\x9E\x9F",
       "\xC6\x92\xCB\x86\xC5\xA0\xC5\x92\xC5\xBD\xCB\x9C\xC5\xA1\xC5\x93\xC5\xBE\xC5\xB8"},
      {"1252 undefined", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      // One invalid sequence makes the whole text 1252, valid-looking pairs included.
      {"mixed", "\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"},
      {"truncated at end", "caf\xC3", "caf\xC3\x83"},
      {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"mark before 1252",
       "\xEF\xBB\xBF"
       "Espa\xF1ol",
       "Espa\xC3\xB1ol"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text;
    std::string why;
    // Every case here decodes; why is printed only when one does not.
    EXPECT_TRUE(plat::detail::decode_text(c.bytes, text, why)) << why;
    EXPECT_EQ(text, c.text);
  }
}

// UTF-16 with its mark in either order is read; bytes that are no text are
// refused with where they stop being text.
TEST(TextDecode, ReadsUtf16AfterItsMarkAndRefusesWhatIsNoText) {
  // Byte offsets count from 0 and include the mark. In "a NUL in utf-16", bytes 0-1 are the mark
  // and 2-3 are A, so the zero unit starts at byte 4. With odd length, byte 4 is a lone byte, and
  // in the surrogate case the unit at byte 4 has no partner before it.
  const DecodeCase cases[] = {
      {"utf-16 le",
       std::string("\xFF\xFE"
                   "E\0s\0p\0\xF1\0\x3D\xD8\x00\xDE",
                   14),
       "Esp\xC3\xB1\xF0\x9F\x98\x80"},
      {"utf-16 be", std::string("\xFE\xFF\0E\0s\0p\0\xF1\xD8\x3D\xDE\x00", 14), "Esp\xC3\xB1\xF0\x9F\x98\x80"},
      {"utf-16 le without its mark", std::string("[\0A\0]\0", 6), "not a text file: a NUL at byte 1"},
      {"a NUL in 8-bit text", std::string("[A]\nx = 1\0", 10), "not a text file: a NUL at byte 9"},
      {"a NUL in utf-16",
       std::string("\xFF\xFE"
                   "A\0\0\0",
                   6),
       "not a text file: a NUL at byte 4"},
      {"utf-16 of odd length",
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       "not a text file: UTF-16 that does not decode at byte 4"},
      {"a lone surrogate",
       std::string("\xFF\xFE"
                   "A\0\x00\xDC",
                   6),
       "not a text file: UTF-16 that does not decode at byte 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text;
    std::string why;
    const bool read = plat::detail::decode_text(c.bytes, text, why);
    EXPECT_EQ(read ? text : why, c.text);
    // A case should fail exactly when its expected text starts with "not a text file"; rfind from
    // position 0 tests for that prefix.
    EXPECT_EQ(read, c.text.rfind("not a text file", 0) != 0);
  }
}

// A text cut to a size in bytes loses a character that would not fit whole,
// never part of one.
TEST(TextCut, EndsBeforeACharacterThatWouldNotFitWhole) {
  const struct {
    std::string text;
    std::size_t max;
    std::string cut;
  } cases[] = {
      {"abc", 3, "abc"},     {"abcd", 3, "abc"}, {"a\u00f1b", 2, "a"},   {"a\u00f1b", 3, "a\u00f1"},
      {"ab\u20ac", 4, "ab"}, {"\u20ac", 0, ""},  {"\U0001F600x", 3, ""}, {"\U0001F600x", 4, "\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::cut_utf8(c.text, c.max), c.cut) << c.text << " at " << c.max;
}

}  // namespace
