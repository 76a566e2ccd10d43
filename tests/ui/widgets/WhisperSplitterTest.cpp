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
    Window.resize(1280, 400);
    auto* row = new QHBoxLayout(&Window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Left = new QWidget(&Window);
    Right = new QWidget(&Window);
    Right->setFixedWidth(323);
    Splitter = new TSplitter(TAlign::alRight, 7, Right, &Window);
    Splitter->MinSize = 1;
    row->addWidget(Left, 1);
    row->addWidget(Splitter);
    row->addWidget(Right);
    Whisper = std::make_unique<TWhisperSplitter>(Splitter, Right);
    Whisper->FGripCount = 20;
    Window.show();
    Settle();
  }
  void Settle() {
    Window.layout()->activate();
    QCoreApplication::processEvents();
  }
  // Press, release, double click, release: what a real double click delivers.
  void DoubleClick(QPoint at) {
    QTest::mouseClick(Splitter, Qt::LeftButton, {}, at);
    QTest::mouseDClick(Splitter, Qt::LeftButton, {}, at);
    QTest::mouseRelease(Splitter, Qt::LeftButton, {}, at);
    Settle();
  }
  void Drag(int dx) {
    const QPoint at(3, 20);
    QTest::mousePress(Splitter, Qt::LeftButton, {}, at);
    QTest::mouseMove(Splitter, at + QPoint(dx, 0));
    QTest::mouseRelease(Splitter, Qt::LeftButton, {}, at + QPoint(dx, 0));
    Settle();
  }
  QPoint OutsideBand() const { return {3, 5}; }
  QPoint InsideBand() const { return {3, Splitter->height() / 2}; }

  QWidget Window;
  QWidget* Left = nullptr;
  QWidget* Right = nullptr;
  TSplitter* Splitter = nullptr;
  std::unique_ptr<TWhisperSplitter> Whisper;
};

}  // namespace

TEST_F(WhisperSplitterTest, DoubleClickCollapsesToMinSizeAndRestoresKeepingTheOuterEdge) {
  DoubleClick(OutsideBand());
  EXPECT_EQ(Right->width(), 1);
  EXPECT_TRUE(Whisper->FCollapsed);
  EXPECT_EQ(Right->geometry().right(), Window.width() - 1);
  DoubleClick(OutsideBand());
  EXPECT_EQ(Right->width(), 323);
  EXPECT_FALSE(Whisper->FCollapsed);
  EXPECT_EQ(Right->geometry().right(), Window.width() - 1);
}

TEST_F(WhisperSplitterTest, OnlyAClickInsideTheGripBandToggles) {
  // The band is 20 grips x 4 pixels, centred on the bar.
  const int h = Splitter->height();
  const struct {
    const char* Name;
    int Y;
    int Width;
  } cases[] = {
      {"above the band", (h - 80) / 2 - 1, 323},
      {"first pixel of the band", (h - 80) / 2, 1},
      {"last pixel of the band", h - (h - 80) / 2 - 1, 1},
      {"below the band", h - (h - 80) / 2, 323},
  };
  for (const auto& c : cases) {
    Whisper->FExpandedSize = Whisper->FTargetSize = 323;
    Splitter->SetControlSize(323);
    Settle();
    QTest::mouseClick(Splitter, Qt::LeftButton, {}, QPoint(3, c.Y));
    Settle();
    EXPECT_EQ(Right->width(), c.Width) << c.Name;
  }
}

TEST_F(WhisperSplitterTest, DraggedWidthIsWhatRestoringGivesBack) {
  Drag(-77);
  EXPECT_EQ(Right->width(), 400);
  DoubleClick(OutsideBand());
  EXPECT_EQ(Right->width(), 1);
  DoubleClick(OutsideBand());
  EXPECT_EQ(Right->width(), 400);
}

TEST_F(WhisperSplitterTest, DraggingACollapsedPanelToItsRememberedWidthCollapsesItAgain) {
  DoubleClick(OutsideBand());
  ASSERT_EQ(Right->width(), 1);
  Drag(-322);  // back to 323, the remembered width
  EXPECT_EQ(Right->width(), 1);
  Drag(-299);  // any other width stays
  EXPECT_EQ(Right->width(), 300);
  EXPECT_FALSE(Whisper->FCollapsed);
}

TEST_F(WhisperSplitterTest, RefusedResizeLeavesTheWidth) {
  Splitter->OnCanResize = [](TSplitter*, int&, bool& accept) { accept = false; };
  Drag(-50);
  EXPECT_EQ(Right->width(), 323);
}

TEST_F(WhisperSplitterTest, HoverLightsTheBarAndLeavingRestoresItsColour) {
  const QColor normal = Splitter->Color();
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
  QCoreApplication::sendEvent(Splitter, &enter);
  EXPECT_EQ(Splitter->Color(), QColor(255, 255, 255));
  QImage img(Splitter->size(), QImage::Format_ARGB32);
  Splitter->render(&img);
  // White at the left edge fading to mid grey at the right.
  EXPECT_GT(qGray(img.pixel(0, 2)), 240);
  EXPECT_LT(qGray(img.pixel(Splitter->width() - 1, 2)), 160);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(Splitter, &leave);
  EXPECT_EQ(Splitter->Color(), normal);
}

TEST_F(WhisperSplitterTest, RestoreOnHoverOpensACollapsedPanel) {
  Whisper->FRestoreOnHover = true;
  DoubleClick(OutsideBand());
  ASSERT_EQ(Right->width(), 1);
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
  QCoreApplication::sendEvent(Splitter, &enter);
  Settle();
  EXPECT_EQ(Right->width(), 323);
}
