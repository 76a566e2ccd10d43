// The collapsible splitter: collapse and restore by double click, the grip band, remembered widths,
// refused resizes, hover colours and restore on hover.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>

#include "ui/widgets/UWhisperSplitter.h"

namespace {

// A window 1280 wide: a stretching left side, a 7-pixel splitter and a 323-pixel right column,
// as the main window has them.
class WhisperSplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1280, 400);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    left = new QWidget(&window);
    right = new QWidget(&window);
    right->setFixedWidth(323);
    splitter = new TSplitter(TAlign::alRight, 7, right, &window);
    splitter->MinSize = 1;
    row->addWidget(left, 1);
    row->addWidget(splitter);
    row->addWidget(right);
    whisper = std::make_unique<TWhisperSplitter>(splitter, right);
    whisper->FGripCount = 20;
    window.show();
    Settle();
  }
  void Settle() {
    window.layout()->activate();
    QCoreApplication::processEvents();
  }
  // Press, release, double click, release: what a real double click delivers.
  void DoubleClick(QPoint at) {
    QTest::mouseClick(splitter, Qt::LeftButton, {}, at);
    QTest::mouseDClick(splitter, Qt::LeftButton, {}, at);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, at);
    Settle();
  }
  void Drag(int dx) {
    const QPoint at(3, 20);
    QTest::mousePress(splitter, Qt::LeftButton, {}, at);
    QTest::mouseMove(splitter, at + QPoint(dx, 0));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, at + QPoint(dx, 0));
    Settle();
  }
  QPoint OutsideBand() const { return {3, 5}; }
  QPoint InsideBand() const { return {3, splitter->height() / 2}; }

  QWidget window;
  QWidget* left = nullptr;
  QWidget* right = nullptr;
  TSplitter* splitter = nullptr;
  std::unique_ptr<TWhisperSplitter> whisper;
};

}  // namespace

TEST_F(WhisperSplitterTest, DoubleClickCollapsesToMinSizeAndRestoresKeepingTheOuterEdge) {
  DoubleClick(OutsideBand());
  EXPECT_EQ(right->width(), 1);
  EXPECT_TRUE(whisper->FCollapsed);
  EXPECT_EQ(right->geometry().right(), window.width() - 1);
  DoubleClick(OutsideBand());
  EXPECT_EQ(right->width(), 323);
  EXPECT_FALSE(whisper->FCollapsed);
  EXPECT_EQ(right->geometry().right(), window.width() - 1);
}

TEST_F(WhisperSplitterTest, OnlyAClickInsideTheGripBandToggles) {
  // The band is 20 grips x 4 pixels, centred on the bar.
  const int h = splitter->height();
  const struct {
    const char* name;
    int y;
    int width;
  } cases[] = {
      {"above the band", (h - 80) / 2 - 1, 323},
      {"first pixel of the band", (h - 80) / 2, 1},
      {"last pixel of the band", h - (h - 80) / 2 - 1, 1},
      {"below the band", h - (h - 80) / 2, 323},
  };
  for (const auto& c : cases) {
    whisper->FExpandedSize = whisper->FTargetSize = 323;
    splitter->SetControlSize(323);
    Settle();
    QTest::mouseClick(splitter, Qt::LeftButton, {}, QPoint(3, c.y));
    Settle();
    EXPECT_EQ(right->width(), c.width) << c.name;
  }
}

TEST_F(WhisperSplitterTest, DraggedWidthIsWhatRestoringGivesBack) {
  Drag(-77);
  EXPECT_EQ(right->width(), 400);
  DoubleClick(OutsideBand());
  EXPECT_EQ(right->width(), 1);
  DoubleClick(OutsideBand());
  EXPECT_EQ(right->width(), 400);
}

TEST_F(WhisperSplitterTest, DraggingACollapsedPanelToItsRememberedWidthCollapsesItAgain) {
  DoubleClick(OutsideBand());
  ASSERT_EQ(right->width(), 1);
  Drag(-322);  // back to 323, the remembered width
  EXPECT_EQ(right->width(), 1);
  Drag(-299);  // any other width stays
  EXPECT_EQ(right->width(), 300);
  EXPECT_FALSE(whisper->FCollapsed);
}

TEST_F(WhisperSplitterTest, RefusedResizeLeavesTheWidth) {
  splitter->OnCanResize = [](TSplitter*, int&, bool& accept) { accept = false; };
  Drag(-50);
  EXPECT_EQ(right->width(), 323);
}

TEST_F(WhisperSplitterTest, HoverLightsTheBarAndLeavingRestoresItsColour) {
  const QColor normal = splitter->Color();
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
  QCoreApplication::sendEvent(splitter, &enter);
  EXPECT_EQ(splitter->Color(), QColor(255, 255, 255));
  QImage img(splitter->size(), QImage::Format_ARGB32);
  splitter->render(&img);
  // White at the left edge fading to mid grey at the right.
  EXPECT_GT(qGray(img.pixel(0, 2)), 240);
  EXPECT_LT(qGray(img.pixel(splitter->width() - 1, 2)), 160);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(splitter, &leave);
  EXPECT_EQ(splitter->Color(), normal);
}

TEST_F(WhisperSplitterTest, RestoreOnHoverOpensACollapsedPanel) {
  whisper->FRestoreOnHover = true;
  DoubleClick(OutsideBand());
  ASSERT_EQ(right->width(), 1);
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
  QCoreApplication::sendEvent(splitter, &enter);
  Settle();
  EXPECT_EQ(right->width(), 323);
}
