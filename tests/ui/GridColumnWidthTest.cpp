// A hidden grid column keeps the width the user gave it across closes and starts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <memory>

#include "engine/base/KVGlobals.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"

namespace {

class GridColumnWidthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegistryHive::Install(std::make_unique<RegistryHive>(vltest::MakeTempDir("grid") / "registry.sqlite"));
    InstallPrompts(std::make_unique<ScriptedPrompts>());
  }
  void TearDown() override {
    InstallPrompts(nullptr);
    RegistryHive::Install(nullptr);
  }
  static std::unique_ptr<TMainForm> Open() {
    auto w = std::make_unique<TMainForm>();
    w->show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return w;
  }
  static int StoredWidth(int column) {
    const auto value = RegistryHive::Current().ReadValue(RegistryRoot + "Grid\\Columns Sizes",
                                                         "Column" + std::to_string(column));
    if (!value || value->Data.size() != 4) return -1;
    return value->Data[0] | value->Data[1] << 8 | value->Data[2] << 16 | value->Data[3] << 24;
  }
};

}  // namespace

TEST_F(GridColumnWidthTest, HiddenColumnKeepsTheWidthTheUserGaveIt) {
  {
    auto w = Open();
    QHeaderView* h = w->DupGrid->horizontalHeader();
    h->resizeSection(BitRateColumn, 123);
    // Columns are hidden by the Columns setting, which the next start applies over the stored layout.
    Settings->Columns &= ~(1 << BitRateColumn);
    w->ApplyColumnVisibility();
    EXPECT_EQ(w->GridLayout()[BitRateColumn].Width, 123);
    h->setSectionHidden(BitRateColumn, false);
    EXPECT_EQ(h->sectionSize(BitRateColumn), 123);
    w->ApplyColumnVisibility();
    ASSERT_TRUE(w->close());
  }
  EXPECT_EQ(StoredWidth(BitRateColumn), 123);
  {
    // Loaded hidden and closed again without being shown: still not 0.
    auto w = Open();
    EXPECT_FALSE(w->GridLayout()[BitRateColumn].Visible);
    ASSERT_TRUE(w->close());
  }
  EXPECT_EQ(StoredWidth(BitRateColumn), 123);
  auto w = Open();
  QHeaderView* h = w->DupGrid->horizontalHeader();
  Settings->Columns |= 1 << BitRateColumn;
  w->ApplyColumnVisibility();
  EXPECT_EQ(h->sectionSize(BitRateColumn), 123);
  w->close();
}
