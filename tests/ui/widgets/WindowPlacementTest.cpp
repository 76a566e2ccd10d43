// Window placements stored as the registry's four-integer binary value, read back within the desktop.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "engine/base/KVGlobals.h"
#include "ui/widgets/WindowPlacement.h"

namespace {

// Each test gets a private in-memory hive, so the process's registry file is never touched.
class PlacementStoreTest : public ::testing::Test {
 protected:
  // Install returns the hive it replaces; it is kept in Previous and put back in TearDown.
  void SetUp() override { Previous = RegistryHive::Install(std::make_unique<RegistryHive>(":memory:")); }
  void TearDown() override { RegistryHive::Install(std::move(Previous)); }
  RegistryHive& Hive() { return RegistryHive::Current(); }
  std::unique_ptr<RegistryHive> Previous;
};

// Each setter call is appended to Applied as a letter and its value, in call order, so a test sees
// exactly which parts a load set. The desktop is fixed at 1920 by 1080.
class FakeForm : public IPlacementForm {
 public:
  explicit FakeForm(std::string name) : FName(std::move(name)) {}
  std::string Name() const override { return FName; }
  TPlacementRect Bounds() const override { return Rect; }
  bool IsMaximized() const override { return Maximized; }
  void Maximize() override { Maximized = true; }
  void SetLeft(int v) override { Applied += "L" + std::to_string(v); }
  void SetTop(int v) override { Applied += "T" + std::to_string(v); }
  void SetWidth(int v) override { Applied += "W" + std::to_string(v); }
  void SetHeight(int v) override { Applied += "H" + std::to_string(v); }
  TPlacementRect Desktop() const override { return {0, 0, 1920, 1080}; }

  TPlacementRect Rect;
  bool Maximized = false;
  std::string Applied;

 private:
  std::string FName;
};

// Copies the ints byte for byte in host order; the round-trip test shows this matches what
// SaveFormPlacement writes.
std::vector<std::uint8_t> Placement(std::vector<std::int32_t> parts) {
  std::vector<std::uint8_t> b(parts.size() * 4);
  std::memcpy(b.data(), parts.data(), b.size());
  return b;
}

// A value is left, top, right, bottom, and width is right minus left: 900-100 gives W800 and
// 650-50 gives H600. A top of -999 means maximise, and nothing else is applied. A left of 2000,
// past the 1920 edge, is not set, but the width is. A right of -100 leaves out W. An 8-byte value
// sets only L and T, and an empty one sets nothing.
TEST_F(PlacementStoreTest, PlacementsApplyOnlyWhatLiesOnTheDesktop) {
  const std::string key = RegistryRoot + "MainForm";
  struct Case {
    const char* What;
    std::vector<std::uint8_t> Value;
    bool Maximized;
    std::string Applied;
  };
  const Case cases[] = {
      {"all four parts", Placement({100, 50, 900, 650}), false, "L100T50W800H600"},
      {"top -999 maximises and ignores the rest", Placement({100, -999, 900, 650}), true, ""},
      {"left beyond the desktop keeps the left", Placement({2000, 50, 2600, 650}), false, "T50W600H600"},
      {"right left of the desktop keeps the width", Placement({-900, 50, -100, 650}), false, "L-900T50H600"},
      {"a short value applies only whole parts", Placement({100, 50}), false, "L100T50"},
      {"an empty value applies nothing", {}, false, ""},
  };
  for (const auto& c : cases) {
    Hive().WriteValue(key, "MainForm", RegKind::Binary, c.Value);
    FakeForm form("MainForm");
    LoadFormPlacement(form, key);
    EXPECT_EQ(form.Maximized, c.Maximized) << c.What;
    EXPECT_EQ(form.Applied, c.Applied) << c.What;
  }
}

// A string value, or a 20-byte binary value, throws ERegistryException before any setter runs, so
// Applied stays empty.
TEST_F(PlacementStoreTest, PlacementValuesOfTheWrongKindOrLengthRaise) {
  const std::string key = RegistryRoot + "BrowseForm";
  FakeForm form("BrowseForm");
  Hive().WriteValue(key, "BrowseForm", RegKind::String, {'x'});
  EXPECT_THROW(LoadFormPlacement(form, key), ERegistryException);
  Hive().WriteValue(key, "BrowseForm", RegKind::Binary, std::vector<std::uint8_t>(20));
  EXPECT_THROW(LoadFormPlacement(form, key), ERegistryException);
  EXPECT_EQ(form.Applied, "");
}

// When no value is stored, only the form named MainForm is maximised; the other is left untouched.
TEST_F(PlacementStoreTest, WithoutAPlacementKeyOnlyTheMainWindowMaximises) {
  FakeForm main("MainForm"), browse("BrowseForm");
  LoadFormPlacement(main, RegistryRoot + "MainForm");
  LoadFormPlacement(browse, RegistryRoot + "BrowseForm");
  EXPECT_TRUE(main.Maximized);
  EXPECT_FALSE(browse.Maximized);
  EXPECT_EQ(browse.Applied, "");
}

// Saving writes Bounds as four ints; for a maximised form the top slot holds -999 and the other
// three stay.
TEST_F(PlacementStoreTest, SavedPlacementRoundTripsAndMarksMaximised) {
  const std::string key = RegistryRoot + "MainForm";
  FakeForm form("MainForm");
  form.Rect = {10, 20, 810, 620};
  SaveFormPlacement(form, key);
  EXPECT_EQ(Hive().ReadValue(key, "MainForm")->Data, Placement({10, 20, 810, 620}));
  form.Maximized = true;
  SaveFormPlacement(form, key);
  EXPECT_EQ(Hive().ReadValue(key, "MainForm")->Data, Placement({10, -999, 810, 620}));
}

// The work area is 1920 by 1050. A 400 by 300 form becomes the whole work area. A 2021 by 1251
// form is centred, overhanging on every side: left (1920-2021)/2 = -50, top 30+(1050-1251)/2 =
// -70, right -50+2021 = 1971, bottom -70+1251 = 1181.
TEST(WorkArea, SmallFormsGrowToTheWorkAreaAndLargeOnesOverhang) {
  const TPlacementRect work{0, 30, 1920, 1080};
  const TPlacementRect grown = CenterRectOnWorkArea({500, 500, 900, 800}, work);
  EXPECT_EQ(std::tie(grown.Left, grown.Top, grown.Right, grown.Bottom), std::make_tuple(0, 30, 1920, 1080));
  const TPlacementRect large = CenterRectOnWorkArea({0, 0, 2021, 1251}, work);
  EXPECT_EQ(std::tie(large.Left, large.Top, large.Right, large.Bottom),
            std::make_tuple(-50, -70, 1971, 1181));
}

}  // namespace
