// The shipped "language.ini": the five languages of the programs, each with
// every text the programs read.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "vexa/catalogo.h"

namespace {

const std::string& language_file() {
  static const std::string path = std::string(ORB_SOURCE_DIR) + "/resources/language.ini";
  return path;
}

// The file as the loader reads it: unsorted, sections in file order.
const plat::ini::File& shipped() {
  static const plat::ini::File file = [] {
    plat::ini::File f;
    EXPECT_EQ(f.read(language_file()), plat::ini::kOk) << language_file();
    return f;
  }();
  return file;
}

std::string key_of(int n) {
  char key[8];
  std::snprintf(key, sizeof key, "%04d", n);
  return key;
}

struct Language {
  int number;        // 1-based, the choice stored in the registry
  const char* name;  // section name as the language dialogs list it
  const char* tag;   // test name
};

constexpr Language kLanguages[] = {
    {1, "Español", "Spanish"},      {2, "English", "English"},  {3, "Deutsch", "German"},
    {4, "Português", "Portuguese"}, {5, "Italiano", "Italian"},
};

void PrintTo(const Language& l, std::ostream* os) { *os << l.tag; }

TEST(LanguageFile, HoldsTheFiveLanguagesInMenuOrder) {
  const auto& f = shipped();
  ASSERT_EQ(f.section_count(), static_cast<int>(std::size(kLanguages)));
  for (const auto& l : kLanguages) {
    std::string name;
    ASSERT_EQ(f.section_name(l.number, name), plat::ini::kOk) << l.number;
    EXPECT_EQ(name, l.name) << "section " << l.number;
  }
}

// The texts of a section by their numbers.
struct Texts {
  std::vector<std::string> by_number;
  const std::string& operator[](int n) const { return by_number.at(static_cast<std::size_t>(n)); }
};

class LanguageSection : public ::testing::TestWithParam<Language> {
 protected:
  // Texts 0 .. kMaxTexto of this section; a missing key is left empty
  // and reported.
  Texts texts() const {
    Texts out {std::vector<std::string>(kMaxTexto + 1)};
    for (int n = 0; n <= kMaxTexto; ++n) {
      EXPECT_EQ(shipped().get_string(GetParam().name, key_of(n), out.by_number[static_cast<std::size_t>(n)]),
                plat::ini::kOk)
          << GetParam().name << " has no key " << key_of(n);
    }
    return out;
  }
};

TEST_P(LanguageSection, HoldsEveryTextUpToTheLastOneReadWithoutGapOrEmptyText) {
  EXPECT_EQ(shipped().item_count(GetParam().name), kMaxTexto + 1);
  const auto t = texts();
  for (int n = 0; n <= kMaxTexto; ++n) {
    EXPECT_FALSE(t[n].empty()) << GetParam().name << " text " << n;
  }
}

// Messages are told to be communication errors by finding one of these texts
// inside them, so no other text may hold one.
TEST_P(LanguageSection, CommunicationErrorTextsOccurInNoOtherText) {
  const auto t = texts();
  for (const int e : {TXT_ERROR_PUERTO_COM, TXT_ERROR_ESCRITURA_PUERTO, TXT_NO_RESPUESTA, TXT_ERROR_CRC}) {
    ASSERT_FALSE(t[e].empty()) << GetParam().name << " text " << e;
    for (int n = 0; n <= kMaxTexto; ++n) {
      if (n == e) continue;
      EXPECT_EQ(t[n].find(t[e]), std::string::npos)
          << GetParam().name << ": text " << e << " \"" << t[e] << "\" inside text " << n << " \"" << t[n] << "\"";
    }
  }
}

// Texts are put into formatted captions and messages; a '%' of their own
// would be taken for a placeholder.
TEST_P(LanguageSection, NoTextHoldsAPlaceholder) {
  const auto t = texts();
  for (int n = 0; n <= kMaxTexto; ++n) {
    EXPECT_EQ(t[n].find('%'), std::string::npos) << GetParam().name << " text " << n << " \"" << t[n] << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageSection, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& p) { return std::string(p.param.tag); });

}  // namespace
