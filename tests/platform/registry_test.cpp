#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace reg = plat::registry;

namespace {

constexpr const char* kLanguageKey = "SOFTWARE\\ORB41 v 2.1.0\\Language";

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
  EXPECT_TRUE(reg::key_exists("SOFTWARE\\ORB41 v 2.1.0"));
}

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
  EXPECT_NE(file.find("\"Extra_timeout\"=dword:0000000a"), std::string::npos);

  // A store written by an earlier run (or by hand) is what the next run
  // reads; lines that make no sense are passed over.
  orbtest::write_file(reg::store_path(),
                      "; kept by hand\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 QX\\Language]\r\n"
                      "\"Language\"=\"3\"\r\n"
                      "garbage line\n"
                      "\"Broken=\"x\n"
                      "\"Count\"=dword:zz\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 Suite\\Platform]\n"
                      "\"COM1\"=\"/dev/ttyUSB0\"\n"
                      "\"ResolutionPercent\"=dword:00000064\n");
  std::string text;
  std::uint32_t number = 0;
  EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 QX\\Language", "Language", text), reg::kOk);
  EXPECT_EQ(text, "3");
  EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 Suite\\Platform", "COM1", text), reg::kOk);
  EXPECT_EQ(text, "/dev/ttyUSB0");
  EXPECT_EQ(reg::read_dword("SOFTWARE\\ORB41 Suite\\Platform", "ResolutionPercent", number), reg::kOk);
  EXPECT_EQ(number, 100u);
  EXPECT_EQ(reg::read_dword("SOFTWARE\\ORB41 QX\\Language", "Count", number), reg::kMissing);
  EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kMissing);

  // Writing keeps what was there.
  ASSERT_EQ(reg::write_string(kLanguageKey, "Language", "1"), reg::kOk);
  EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 QX\\Language", "Language", text), reg::kOk);
  EXPECT_EQ(text, "3");
}

TEST(Registry, DeleteValue) {
  ASSERT_EQ(reg::write_string("SOFTWARE\\ORB41 v 2.1.0", "Main", "x"), reg::kOk);
  EXPECT_EQ(reg::delete_value("SOFTWARE\\ORB41 v 2.1.0", "main"), reg::kOk);
  std::string text;
  EXPECT_EQ(reg::read_string("SOFTWARE\\ORB41 v 2.1.0", "Main", text), reg::kMissing);
  EXPECT_EQ(reg::delete_value("SOFTWARE\\ORB41 v 2.1.0", "Main"), reg::kMissing);
}

TEST(Registry, AStoreThatCannotBeWrittenIsReported) {
  orbtest::TempDir dir;
  // The configuration directory is a file, so nothing can be created in it.
  orbtest::write_file(dir.file("config"), "");
  ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  EXPECT_EQ(reg::write_string(kLanguageKey, "Language", "1"), reg::kStoreError);
  std::string text;
  EXPECT_EQ(reg::read_string(kLanguageKey, "Language", text), reg::kStoreError);
}

}  // namespace
