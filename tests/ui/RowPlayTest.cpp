// Playing from the grid: Enter and a double click on a row play its file, a double click on the
// header stops the preview, Play (F8) plays and shows the preview page; a file that leaves its place
// stops playing.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "WindowTestSupport.h"
#include "player/PreviewTestSupport.h"
#include "ui/player/PreviewPage.h"
#include "ui/player/PreviewPlayer.h"

namespace fs = std::filesystem;

namespace {

class RowPlay : public previewtest::PreviewTest {
 protected:
  std::string Playing() const {
    return Window->PreviewPage->Preview->Stream() ? Window->PreviewPage->Preview->FileName() : std::string();
  }
  void DoubleClick(QWidget* Viewport, const QPoint& At) {
    QTest::mouseClick(Viewport, Qt::LeftButton, {}, At);
    QTest::mouseDClick(Viewport, Qt::LeftButton, {}, At);
    Settle();
  }
};

TEST_F(RowPlay, KeysClicksAndTheMenuPlayTheRowsFile) {
  const fs::path dir = vltest::MakeTempDir("rowplay");
  const fs::path one = dir / "one & two.wav", other = dir / "other.wav";
  previewtest::WriteWav(one, 20);
  previewtest::WriteWav(other, 20);
  const auto images = ShowGroup({one, other});
  ASSERT_TRUE(vltest::Activate(*Window));
  ClickRow(images[0]);
  Window->DupGrid->setFocus();

  QTest::keyClick(Window->DupGrid, Qt::Key_Return);
  EXPECT_EQ(Playing(), one.string());

  QHeaderView* header = Window->DupGrid->horizontalHeader();
  DoubleClick(header->viewport(),
              QPoint(header->sectionViewportPosition(FolderColumn) + 5, header->height() / 2));
  EXPECT_EQ(Playing(), "");

  const QRect cell = Window->DupGrid->visualRect(Window->DupGridModel->index(1, FolderColumn));
  DoubleClick(Window->DupGrid->viewport(), cell.center());
  EXPECT_EQ(Playing(), other.string());

  Window->PreviewPage->StopButton->click();
  Window->BottomPageControl->setCurrentIndex(0);
  ClickRow(images[0]);
  QTest::keyClick(Window->DupGrid, Qt::Key_F8);
  EXPECT_EQ(Playing(), one.string());
  EXPECT_EQ(Window->BottomPageControl->currentIndex(), 1);

  // The Play button plays the selected row as a double click does.
  Window->PreviewPage->StopButton->click();
  ClickRow(images[1]);
  Window->PreviewPage->PlayButton->click();
  EXPECT_EQ(Playing(), other.string());

  // A playing file deleted from the disk stops its preview; the row chosen after does not play.
  Prompts->ConfirmAnswers = {true};
  QTest::keyClick(Window->DupGrid, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(Playing(), "");
}

}  // namespace
