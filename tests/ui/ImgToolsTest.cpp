// The image helpers: brightening, grey bitmaps, grey copies of image lists with a transparent key
// colour, and the icon resources.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/widgets/ImgTools.h"

TEST(ImgToolsTest, BrightenChannelAddsTwentyAndSaturates) {
  // 234 + 20 = 254 and 235 + 20 = 255. From 236 up, the sum would pass 255 and is held at 255.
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
  // A one-row image with one pixel per case. Red, for example: the channels brighten to 255, 20
  // and 20, and (77*255 + 150*20 + 29*20) >> 8 = 23215 >> 8 = 90. The weights add up to 256, so
  // black gives 20 and white gives 255.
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
  // With no owner, the copy is held by unique_ptr. An empty source still gives an empty list of
  // the same 32 x 32 size.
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

  // The owner becomes the copy's parent and deletes it at the end of the scope, so a raw pointer
  // is enough here.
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
  // AddIconResource returns the index of the added image: 0 first, then 1.
  EXPECT_EQ(ImgTools::AddIconResource(16, "P_HELP", list), 0);
  EXPECT_EQ(ImgTools::AddIconResource(16, "P_STOP", list), 1);
  EXPECT_EQ(list.Image(1).size(), QSize(16, 16));
  try {
    ImgTools::AddIconResource(16, "P_NOPE", list);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The message names the missing resource. The count that follows shows that the failed add
    // left the list at two images.
    EXPECT_STREQ(e.what(), "Icon resource not found: P_NOPE");
  }
  EXPECT_EQ(list.Count(), 2);
}
