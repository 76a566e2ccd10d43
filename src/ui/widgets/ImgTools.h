#pragma once
// Image lists of the window's menus and tool bar: icons loaded from the program's resources, and a
// grey copy for the disabled tool-bar buttons.
#include <QIcon>
#include <QImage>
#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

// A list of equally sized images, owned by its owner object like any other component.
class TImageList : public QObject {
  Q_OBJECT
 public:
  TImageList(int Width, int Height, QObject* Owner = nullptr);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Count() const { return static_cast<int>(FImages.size()); }
  // Appends a copy scaled to the list's size; returns the new index. Large, when given, is the same
  // picture drawn at twice the size, for screens scaled by 2 or more.
  int Add(const QImage& Image, const QImage& Large = {});
  // Appends a copy in which every pixel of MaskColor (red, green, blue) is transparent.
  int AddMasked(const QImage& Image, QRgb MaskColor);
  const QImage& Image(int Index) const { return FImages.at(static_cast<std::size_t>(Index)); }
  // The picture for a screen of this device pixel ratio: the large one (ratio 2) when there is one and
  // the screen is scaled, else the list-sized one.
  QImage Sharp(int Index, qreal Ratio) const;
  // Both sizes, so that a scaled screen draws the large one.
  QIcon Icon(int Index) const;

 private:
  int FWidth;
  int FHeight;
  std::vector<QImage> FImages;
  std::vector<QImage> FLarge;  // null where there is none
};

namespace ImgTools {

// The background that a grey copy is drawn on, red 125, green 22, blue 0.
inline constexpr QRgb GrayKeyColor = 0xFF7D1600u;

// Loads the icon resource Name at Size x Size (with its twice-as-large picture where the program has
// one) and appends it; raises std::runtime_error "Icon resource not found: <Name>" when the program
// has no such icon.
int AddIconResource(int Size, const std::string& Name, TImageList& List);
// A new list, owned by Owner, with a grey copy of every image of Source in the same order.
TImageList* CreateGrayImageList(const TImageList& Source, QObject* Owner);
// Turns a picture grey in place; the picture becomes 32 bits per pixel and keeps its alpha.
void GrayBitmap(QImage& Bitmap);
std::uint8_t BrightenChannel(std::uint8_t Value);

// Adds the list's disabled pixmaps (same index) to a normal icon.
QIcon IconWithDisabled(const TImageList& Normal, const TImageList* Disabled, int Index);

}  // namespace ImgTools
