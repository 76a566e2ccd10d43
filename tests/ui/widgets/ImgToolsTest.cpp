// The image helpers: brightening, grey bitmaps, grey copies of image lists with a transparent key
// colour, and the icon resources with their pictures for scaled screens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <stdexcept>

#include "ui/widgets/FileIconProvider.h"
#include "ui/widgets/ImgTools.h"

TEST(ImgToolsTest, BrightenChannelAddsTwentyAndSaturates) {
  const struct { int In, Out; } cases[] = {{0, 20}, {234, 254}, {235, 255}, {255, 255}};
  for (const auto& c : cases)
    EXPECT_EQ(ImgTools::BrightenChannel(static_cast<std::uint8_t>(c.In)), c.Out) << c.In;
}

TEST(ImgToolsTest, GrayBitmapWeighsBrightenedChannelsAndKeepsAlpha) {
  const struct {
    const char* Name;
    QRgb In;
    int Grey;
  } cases[] = {
      {"white stays white", qRgba(255, 255, 255, 255), 255},
      {"black becomes 20", qRgba(0, 0, 0, 255), 20},
      {"red", qRgba(255, 0, 0, 255), 90},
      {"green", qRgba(0, 255, 0, 128), (77 * 20 + 150 * 255 + 29 * 20) >> 8},
      {"the key colour", ImgTools::GrayKeyColor, 70},
  };
  QImage img(static_cast<int>(std::size(cases)), 1, QImage::Format_ARGB32);
  for (int i = 0; i < img.width(); ++i) img.setPixel(i, 0, cases[i].In);
  ImgTools::GrayBitmap(img);
  for (int i = 0; i < img.width(); ++i) {
    const QRgb p = img.pixel(i, 0);
    EXPECT_EQ(qRed(p), cases[i].Grey) << cases[i].Name;
    EXPECT_EQ(qGreen(p), cases[i].Grey) << cases[i].Name;
    EXPECT_EQ(qBlue(p), cases[i].Grey) << cases[i].Name;
    EXPECT_EQ(qAlpha(p), qAlpha(cases[i].In)) << cases[i].Name;
  }
}

TEST(ImgToolsTest, GreyCopyKeepsOrderSizeAndMakesTheKeyBackgroundTransparent) {
  TImageList empty(32, 32);
  std::unique_ptr<TImageList> none(ImgTools::CreateGrayImageList(empty, nullptr));
  EXPECT_EQ(none->Count(), 0);
  EXPECT_EQ(none->Width(), 32);
  EXPECT_EQ(none->Height(), 32);

  TImageList source(4, 4);
  QImage transparentCorner(4, 4, QImage::Format_ARGB32);
  transparentCorner.fill(Qt::transparent);
  transparentCorner.setPixel(2, 2, qRgba(255, 0, 0, 255));
  QImage drawnCorner(4, 4, QImage::Format_ARGB32);
  drawnCorner.fill(qRgba(0, 0, 0, 255));
  drawnCorner.setPixel(3, 3, qRgba(255, 255, 255, 255));
  source.Add(transparentCorner);
  source.Add(drawnCorner);

  QObject owner;
  TImageList* grey = ImgTools::CreateGrayImageList(source, &owner);
  EXPECT_EQ(grey->parent(), &owner);
  ASSERT_EQ(grey->Count(), 2);
  // Image 0: the key colour greys to 70, which becomes the mask; the red pixel greys to 90.
  EXPECT_EQ(qAlpha(grey->Image(0).pixel(0, 0)), 0);
  EXPECT_EQ(grey->Image(0).pixel(2, 2), qRgba(90, 90, 90, 255));
  // Image 1 draws its corner: the corner's grey (20) is the mask, so all black pixels vanish.
  EXPECT_EQ(qAlpha(grey->Image(1).pixel(1, 1)), 0);
  EXPECT_EQ(grey->Image(1).pixel(3, 3), qRgba(255, 255, 255, 255));
}

TEST(ImgToolsTest, IconResourcesLoadAtTheListSizeOrNameTheMissingOne) {
  TImageList list(16, 16);
  EXPECT_EQ(ImgTools::AddIconResource(16, "P_HELP", list), 0);
  EXPECT_EQ(ImgTools::AddIconResource(16, "P_STOP", list), 1);
  EXPECT_EQ(list.Image(1).size(), QSize(16, 16));
  // A screen scaled by 2 gets the 32-pixel drawing, not the small one blown up.
  const QImage sharp = list.Sharp(1, 2.0);
  EXPECT_EQ(sharp.size(), QSize(32, 32));
  EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
  EXPECT_EQ(list.Sharp(1, 1.0).size(), QSize(16, 16));
  EXPECT_EQ(list.Icon(1).pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
  EXPECT_EQ(
      list.Icon(1).pixmap(QSize(16, 16), 2.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
      sharp.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  try {
    ImgTools::AddIconResource(16, "P_NOPE", list);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Icon resource not found: P_NOPE");
  }
  EXPECT_EQ(list.Count(), 2);
}

// The grid's file-type pictures come from the installed icon themes, one per format, at any size.
TEST(ImgToolsTest, FileTypeIconsComeFromTheThemePerFormat) {
  TMimeIconProvider icons;
  const QImage mp3 = icons.SmallIcon(QStringLiteral("a.mp3"), 16);
  const QImage flac = icons.SmallIcon(QStringLiteral("a.flac"), 16);
  const QImage blank =
      QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(QSize(16, 16), 1.0).toImage();
  ASSERT_EQ(mp3.size(), QSize(16, 16));
  EXPECT_NE(mp3.convertToFormat(QImage::Format_ARGB32), flac.convertToFormat(QImage::Format_ARGB32))
      << "one picture for every format";
  EXPECT_NE(mp3.convertToFormat(QImage::Format_ARGB32), blank.convertToFormat(QImage::Format_ARGB32))
      << "the style's blank page, not the theme's picture";
  EXPECT_EQ(icons.SmallIcon(QStringLiteral("a.mp3"), 32).size(), QSize(32, 32));
}
