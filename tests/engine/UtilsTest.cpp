/*
 * Tests the settings store that sits on a swappable registry hive. Each fixture test installs a
 * fresh in-memory hive and puts the previous one back afterwards, and the section-name readers and
 * writers then work under RegistryRoot in that hive. Values are often written raw through the
 * hive, so the typed readers can be fed the wrong kind or size, and each such read must give its
 * default. Form placement is loaded and saved through a fake form that records what was applied,
 * against a fixed 1920x1080 desktop.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/KVGlobals.h"
#include "engine/Utils.h"
#include "support/TestSupport.h"

namespace {

// Each test gets a private in-memory hive, so the process's registry file is never touched.
class RegistryStoreTest : public ::testing::Test {
 protected:
  // Install returns the hive it replaces. Keeping it in Previous lets TearDown put it back, so
  // later tests and the program's own registry file never see this hive.
  void SetUp() override { Previous = RegistryHive::Install(std::make_unique<RegistryHive>(":memory:")); }
  void TearDown() override { RegistryHive::Install(std::move(Previous)); }
  RegistryHive& Hive() { return RegistryHive::Current(); }
  // Writes raw bytes of any kind straight into the hive, bypassing the typed writers, so a test
  // can store mismatched kinds and sizes.
  void Put(const std::string& name, RegKind kind, std::vector<std::uint8_t> data) {
    Hive().WriteValue(RegistryRoot + "Settings", name, kind, data);
  }
  std::unique_ptr<RegistryHive> Previous;
};

// The 8 bytes of a double in host byte order, the form the 8-byte Binary values are compared
// against.
std::vector<std::uint8_t> DoubleBytes(double v) {
  std::vector<std::uint8_t> b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}

TEST_F(RegistryStoreTest, ValuesOfAnotherKindOrSizeReadAsTheDefault) {
  Put("Str", RegKind::String, {'4', '2'});
  Put("Expand", RegKind::ExpandString, {'%', 'X', '%'});
  // DWord data is little-endian: {42, 0, 0, 0} reads as 42.
  Put("Int", RegKind::DWord, {42, 0, 0, 0});
  Put("Two", RegKind::DWord, {2, 0, 0, 0});
  // Only two bytes under DWord: the integer reader wants four, so it returns the default 7.
  Put("Short", RegKind::DWord, {1, 0});
  // Four bytes of Binary. Only 8-byte Binary values read as a float, so this one gives the default
  // 1.5.
  Put("Bin4", RegKind::Binary, {0, 0, 0x80, 0x3F});
  Put("Dbl", RegKind::Binary, DoubleBytes(0.25));
  Put("Empty", RegKind::String, {});

  struct Case {
    const char* what;
    std::function<bool()> holds;
  };
  // Each case runs its read only when the loop calls it, and a failure message names the rule that
  // broke.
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
  for (const auto& c : cases) EXPECT_TRUE(c.holds()) << c.what;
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
  // A true bool is stored as a 4-byte DWord holding 1.
  EXPECT_EQ(b->Data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(ReadRegInteger("Settings", "I", 0), -5);
  EXPECT_EQ(ReadRegString("Settings", "S", ""), "Ünïcode");
  // The value is written from 0.85f, so it reads back as that float widened to double, not as
  // 0.85.
  EXPECT_EQ(ReadRegFloat("Settings", "F", 0), static_cast<double>(0.85f));
  // A date-time is stored as the raw 8 bytes of its double.
  EXPECT_EQ(Hive().ReadValue(RegistryRoot + "Settings", "D")->Data, DoubleBytes(45000.5));
  // A value changes its kind when written as another.
  WriteRegString("Settings", "I", "text");
  EXPECT_EQ(ReadRegInteger("Settings", "I", 99), 99);
}

// Clearing a section that does not exist creates no key. Clearing one that does removes its values
// but keeps both the key and its subkeys.
TEST_F(RegistryStoreTest, ClearingASectionKeepsTheKeyAndCreatesNothing) {
  ClearRegSection("FiltFolders");
  EXPECT_FALSE(Hive().KeyExists(RegistryRoot + "FiltFolders"));
  WriteRegString("FiltFolders", "0", "/music/a");
  WriteRegString("FiltFolders", "1", "/music/b");
  Hive().CreateKey(RegistryRoot + "FiltFolders\\Sub");
  ClearRegSection("FiltFolders");
  EXPECT_TRUE(Hive().KeyExists(RegistryRoot + "FiltFolders"));
  EXPECT_TRUE(Hive().KeyExists(RegistryRoot + "FiltFolders\\Sub"));
  EXPECT_TRUE(Hive().ValueNames(RegistryRoot + "FiltFolders").empty());
  // Deleting a value from a missing section creates no key either.
  DeleteRegValue("Nowhere", "x");
  EXPECT_FALSE(Hive().KeyExists(RegistryRoot + "Nowhere"));
}

// The file is filled with 2048 bytes that do not form a usable store. Reads then return their
// defaults, a write throws ERegistryException naming the value, and clearing raises nothing.
TEST(RegistryStoreErrors, ADamagedFileGivesDefaultsAndWritesRaise) {
  const auto file = vltest::MakeTempDir("damaged") / "registry.sqlite";
  vltest::WriteFile(file, std::string(2048, '\x01'));
  auto previous = RegistryHive::Install(std::make_unique<RegistryHive>(file));
  EXPECT_EQ(ReadRegInteger("Settings", "Similarity", 80), 80);
  try {
    WriteRegInteger("Settings", "Similarity", 90);
    ADD_FAILURE() << "no error raised";
  } catch (const ERegistryException& e) {
    EXPECT_NE(std::string(e.what()).find("Failed to set data for 'Similarity'"), std::string::npos);
  }
  ClearRegSection("Settings");  // reports nothing
  // There is no fixture here, so the test puts the previous hive back itself.
  RegistryHive::Install(std::move(previous));
}

// Sets are read little-endian: {1, 2, 3} gives 0x030201. Writing 0x7FFFABCD into a 2-byte set
// keeps only the low bytes, 0xABCD.
TEST(RegistrySets, SetsKeepTheirLowBytes) {
  std::uint8_t one = 0x2D;
  EXPECT_EQ(SetToInteger(&one, 1), 0x2D);
  std::uint8_t three[3] = {1, 2, 3};
  EXPECT_EQ(SetToInteger(three, 3), 0x030201);
  std::uint16_t back = 0;
  IntegerToSet(0x7FFFABCD, &back, 2);
  EXPECT_EQ(back, 0xABCD);
}

// ---- placement

class FakeForm : public IPlacementForm {
 public:
  // Each setter appends a letter and its value to Applied, so a test sees which placement parts
  // were applied and in what order. Nothing is ever moved.
  explicit FakeForm(std::string name) : Name_(std::move(name)) {}
  std::string Name() const override { return Name_; }
  TPlacementRect Bounds() const override { return Rect; }
  bool IsMaximized() const override { return Maximized; }
  void Maximize() override { Maximized = true; }
  void SetLeft(int v) override { Applied += "L" + std::to_string(v); }
  void SetTop(int v) override { Applied += "T" + std::to_string(v); }
  void SetWidth(int v) override { Applied += "W" + std::to_string(v); }
  void SetHeight(int v) override { Applied += "H" + std::to_string(v); }
  TPlacementRect Desktop() const override { return {0, 0, 1920, 1080}; }

  // What Bounds reports, and so what SaveFormPlacement stores.
  TPlacementRect Rect;
  bool Maximized = false;
  std::string Applied;

 private:
  std::string Name_;
};

// Packs 32-bit parts in host order, four bytes each: {100, 50, 900, 650} becomes 16 bytes.
std::vector<std::uint8_t> Placement(std::vector<std::int32_t> parts) {
  std::vector<std::uint8_t> b(parts.size() * 4);
  std::memcpy(b.data(), parts.data(), b.size());
  return b;
}

// Parts are left, top, right, bottom, and width and height are derived: 900 - 100 = 800 and 650 -
// 50 = 600. A left of 2000 lies past the 1920-wide desktop, so it is skipped but the width 2600 -
// 2000 = 600 is still applied. A right of -100 lies left of the desktop, so the left is kept and
// the width is skipped.
TEST_F(RegistryStoreTest, PlacementsApplyOnlyWhatLiesOnTheDesktop) {
  const std::string key = RegistryRoot + "MainForm";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> value;
    bool maximized;
    std::string applied;
  };
  const Case cases[] = {
      {"all four parts", Placement({100, 50, 900, 650}), false, "L100T50W800H600"},
      {"top -999 maximises and ignores the rest", Placement({100, -999, 900, 650}), true, ""},
      {"left beyond the desktop keeps the left", Placement({2000, 50, 2600, 650}), false, "T50W600H600"},
      {"right left of the desktop keeps the width", Placement({-900, 50, -100, 650}), false, "L-900T50H600"},
      {"a short value applies only whole parts", Placement({100, 50}), false, "L100T50"},
      {"an empty value applies nothing", {}, false, ""},
  };
  // The same value is overwritten each time, and a new form is made so Applied starts empty.
  for (const auto& c : cases) {
    Hive().WriteValue(key, "MainForm", RegKind::Binary, c.value);
    FakeForm form("MainForm");
    LoadFormPlacement(form, key);
    EXPECT_EQ(form.Maximized, c.maximized) << c.what;
    EXPECT_EQ(form.Applied, c.applied) << c.what;
  }
}

// A String value throws, and so does 20 bytes of Binary (five parts). Nothing is applied before
// either throw.
TEST_F(RegistryStoreTest, PlacementValuesOfTheWrongKindOrLengthRaise) {
  const std::string key = RegistryRoot + "BrowseForm";
  FakeForm form("BrowseForm");
  Hive().WriteValue(key, "BrowseForm", RegKind::String, {'x'});
  EXPECT_THROW(LoadFormPlacement(form, key), ERegistryException);
  Hive().WriteValue(key, "BrowseForm", RegKind::Binary, std::vector<std::uint8_t>(20));
  EXPECT_THROW(LoadFormPlacement(form, key), ERegistryException);
  EXPECT_EQ(form.Applied, "");
}

// With no stored value, the main window maximises and the browse window is left exactly as it was.
TEST_F(RegistryStoreTest, WithoutAPlacementKeyOnlyTheMainWindowMaximises) {
  FakeForm main("MainForm"), browse("BrowseForm");
  LoadFormPlacement(main, RegistryRoot + "MainForm");
  LoadFormPlacement(browse, RegistryRoot + "BrowseForm");
  EXPECT_TRUE(main.Maximized);
  EXPECT_FALSE(browse.Maximized);
  EXPECT_EQ(browse.Applied, "");
}

// Saving stores the four parts of Rect. When the form is maximised, top becomes -999, the same
// marker that loading treats as maximise.
TEST_F(RegistryStoreTest, SavedPlacementRoundTripsAndMarksMaximised) {
  const std::string key = RegistryRoot + "MainForm";
  FakeForm form("MainForm");
  form.Rect = {10, 20, 810, 620};
  SaveFormPlacement(form, key);
  EXPECT_EQ(Hive().ReadValue(key, "MainForm")->Data, Placement({10, 20, 810, 620}));
  form.Maximized = true;
  SaveFormPlacement(form, key);
  EXPECT_EQ(Hive().ReadValue(key, "MainForm")->Data, Placement({10, -999, 810, 620}));
}

// The work area is 1920x1050 starting at top 30. A 400x300 form grows to the whole area. A
// 2021x1251 form overhangs by 101 and 201, so it is shifted by half of each: left 0 - 50 = -50 and
// top 30 - 100 = -70, keeping its size.
TEST(WorkArea, SmallFormsGrowToTheWorkAreaAndLargeOnesOverhang) {
  const TPlacementRect work{0, 30, 1920, 1080};
  const TPlacementRect grown = CenterRectOnWorkArea({500, 500, 900, 800}, work);
  EXPECT_EQ(std::tie(grown.Left, grown.Top, grown.Right, grown.Bottom), std::make_tuple(0, 30, 1920, 1080));
  const TPlacementRect large = CenterRectOnWorkArea({0, 0, 2021, 1251}, work);
  EXPECT_EQ(std::tie(large.Left, large.Top, large.Right, large.Bottom),
            std::make_tuple(-50, -70, 1971, 1181));
}

}  // namespace
