// Typed registry values: other kinds and sizes read as the default, writers store what readers expect,
// clearing a section, a damaged store, and sets.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/KVGlobals.h"
#include "engine/settings/RegistryValues.h"
#include "support/TestSupport.h"

namespace {

// Each test gets a private in-memory hive, so the process's registry file is never touched.
class RegistryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Previous = RegistryHive::Install(std::make_unique<RegistryHive>(":memory:")); }
  void TearDown() override { RegistryHive::Install(std::move(Previous)); }
  RegistryHive& Hive() { return RegistryHive::Current(); }
  // Writes raw bytes of any kind straight into the Settings key, past the typed writers. The
  // readers then meet kinds and sizes those writers never produce.
  void Put(const std::string& name, RegKind kind, std::vector<std::uint8_t> data) {
    Hive().WriteValue(RegistryRoot + "Settings", name, kind, data);
  }
  std::unique_ptr<RegistryHive> Previous;
};

// Copies the eight bytes of a double in host byte order. This is the form the float reader accepts
// and WriteRegDateTime stores.
std::vector<std::uint8_t> DoubleBytes(double v) {
  std::vector<std::uint8_t> b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}

TEST_F(RegistryStoreTest, ValuesOfAnotherKindOrSizeReadAsTheDefault) {
  Put("Str", RegKind::String, {'4', '2'});
  Put("Expand", RegKind::ExpandString, {'%', 'X', '%'});
  Put("Int", RegKind::DWord, {42, 0, 0, 0});
  Put("Two", RegKind::DWord, {2, 0, 0, 0});
  // Only two bytes of a DWord are stored. The integer reader needs four, so it returns its
  // default.
  Put("Short", RegKind::DWord, {1, 0});
  // Four bytes of binary are too short for the eight-byte float form, so they read as the default.
  Put("Bin4", RegKind::Binary, {0, 0, 0x80, 0x3F});
  Put("Dbl", RegKind::Binary, DoubleBytes(0.25));
  Put("Empty", RegKind::String, {});

  struct Case {
    const char* What;
    std::function<bool()> Holds;
  };
  // Each case reads through a typed helper with a default that differs from what a successful read
  // would return. A wrong fallback or a wrong success then shows.
  const Case cases[] = {
      {"integer stored as text", [] { return ReadRegInteger("Settings", "Str", -1) == -1; }},
      {"text stored as integer", [] { return ReadRegString("Settings", "Int", "dflt") == "dflt"; }},
      {"expandable text read unexpanded", [] { return ReadRegString("Settings", "Expand", "") == "%X%"; }},
      {"any non-zero integer is true", [] { return ReadRegBool("Settings", "Two", false); }},
      {"a 2-byte integer is refused", [] { return ReadRegInteger("Settings", "Short", 7) == 7; }},
      {"a 4-byte float is refused", [] { return ReadRegFloat("Settings", "Bin4", 1.5) == 1.5; }},
      {"an 8-byte binary is a float", [] { return ReadRegFloat("Settings", "Dbl", 0) == 0.25; }},
      {"a float is not an integer", [] { return ReadRegInteger("Settings", "Dbl", 3) == 3; }},
      {"an empty text is not missing", [] { return ReadRegString("Settings", "Empty", "dflt").empty(); }},
      {"a missing value", [] { return ReadRegDateTime("Settings", "Nope", 9.5) == 9.5; }},
      {"a missing section", [] { return ReadRegBool("Elsewhere", "Two", true); }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.Holds()) << c.What;
}

TEST_F(RegistryStoreTest, WritersStoreTheKindsTheReadersExpect) {
  WriteRegBool("Settings", "B", true);
  WriteRegInteger("Settings", "I", -5);
  WriteRegString("Settings", "S", "Ünïcode");
  WriteRegFloat("Settings", "F", 0.85f);
  WriteRegDateTime("Settings", "D", 45000.5);
  auto b = Hive().ReadValue(RegistryRoot + "Settings", "B");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Kind, RegKind::DWord);
  // True is stored as a four-byte DWord holding 1, lowest byte first.
  EXPECT_EQ(b->Data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(ReadRegInteger("Settings", "I", 0), -5);
  EXPECT_EQ(ReadRegString("Settings", "S", ""), "Ünïcode");
  // The stored float comes from single precision, so the expected value is 0.85f widened to
  // double, not 0.85.
  EXPECT_EQ(ReadRegFloat("Settings", "F", 0), static_cast<double>(0.85f));
  EXPECT_EQ(Hive().ReadValue(RegistryRoot + "Settings", "D")->Data, DoubleBytes(45000.5));
  // A value changes its kind when written as another.
  WriteRegString("Settings", "I", "text");
  // Writing text over an integer value replaces its kind, so the integer reader now gives the
  // default.
  EXPECT_EQ(ReadRegInteger("Settings", "I", 99), 99);
}

TEST_F(RegistryStoreTest, ClearingASectionKeepsTheKeyAndCreatesNothing) {
  // Clearing a section that was never created must not create its key.
  ClearRegSection("FiltFolders");
  EXPECT_FALSE(Hive().KeyExists(RegistryRoot + "FiltFolders"));
  WriteRegString("FiltFolders", "0", "/music/a");
  WriteRegString("FiltFolders", "1", "/music/b");
  Hive().CreateKey(RegistryRoot + "FiltFolders\\Sub");
  // A second clear removes only the values: the key and its subkey both remain.
  ClearRegSection("FiltFolders");
  EXPECT_TRUE(Hive().KeyExists(RegistryRoot + "FiltFolders"));
  EXPECT_TRUE(Hive().KeyExists(RegistryRoot + "FiltFolders\\Sub"));
  EXPECT_TRUE(Hive().ValueNames(RegistryRoot + "FiltFolders").empty());
  // Deleting a value in a missing section raises nothing and creates no key.
  DeleteRegValue("Nowhere", "x");
  EXPECT_FALSE(Hive().KeyExists(RegistryRoot + "Nowhere"));
}

TEST(RegistryStoreErrors, ADamagedFileGivesDefaultsAndWritesRaise) {
  const auto file = vltest::MakeTempDir("damaged") / "registry.sqlite";
  // The file is filled with bytes the hive cannot open as its store.
  vltest::WriteFile(file, std::string(2048, '\x01'));
  auto previous = RegistryHive::Install(std::make_unique<RegistryHive>(file));
  // On the damaged store, reads return the default instead of raising. Writes throw
  // ERegistryException, and its text names the value.
  EXPECT_EQ(ReadRegInteger("Settings", "Similarity", 80), 80);
  try {
    WriteRegInteger("Settings", "Similarity", 90);
    ADD_FAILURE() << "no error raised";
  } catch (const ERegistryException& e) {
    EXPECT_NE(std::string(e.what()).find("Failed to set data for 'Similarity'"), std::string::npos);
  }
  ClearRegSection("Settings");  // reports nothing
  // Puts the previous hive back so that later tests do not use the damaged file.
  RegistryHive::Install(std::move(previous));
}

TEST(RegistrySets, SetsKeepTheirLowBytes) {
  std::uint8_t one = 0x2D;
  // SetToInteger reads the given number of bytes, lowest byte first: the bytes 1, 2, 3 give
  // 0x030201.
  EXPECT_EQ(SetToInteger(&one, 1), 0x2D);
  std::uint8_t three[3] = {1, 2, 3};
  EXPECT_EQ(SetToInteger(three, 3), 0x030201);
  std::uint16_t back = 0;
  // IntegerToSet writes only the given count of low bytes, so two bytes of 0x7FFFABCD leave
  // 0xABCD.
  IntegerToSet(0x7FFFABCD, &back, 2);
  EXPECT_EQ(back, 0xABCD);
}

}  // namespace
