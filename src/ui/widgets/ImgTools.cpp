// Image lists filled from the resources, and the grey copies of tool-bar icons for the disabled state.
#include "ui/widgets/ImgTools.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <stdexcept>

// Registers the program's compiled-in resources so that the ":/icons" paths resolve;
// AddIconResource runs it before its first lookup.
static void InitProgramResources() { Q_INIT_RESOURCE(vorelane); }

TImageList::TImageList(int Width, int Height, QObject* Owner)
    : QObject(Owner), FWidth(Width), FHeight(Height) {}

namespace {

// Every list image ends as 32-bit ARGB at the list's size with device pixel ratio 1, so a source
// marked for a scaled screen is not drawn smaller than the list size.
QImage Sized(const QImage& Image, int Width, int Height) {
  QImage img = Image.convertToFormat(QImage::Format_ARGB32);
  if (img.width() != Width || img.height() != Height)
    img = img.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  img.setDevicePixelRatio(1.0);
  return img;
}

}  // namespace

// FLarge gets an entry for each image, null when Large is, so both vectors share each index. A
// large picture is made exactly twice the list size and marked ratio 2, e.g. 32 x 32 for a 16 x 16
// list, so it covers the same logical size.
int TImageList::Add(const QImage& Image, const QImage& Large) {
  FImages.push_back(Sized(Image, FWidth, FHeight));
  QImage large;
  if (!Large.isNull()) {
    large = Sized(Large, 2 * FWidth, 2 * FHeight);
    large.setDevicePixelRatio(2.0);
  }
  FLarge.push_back(std::move(large));
  return Count() - 1;
}

QImage TImageList::Sharp(int Index, qreal Ratio) const {
  const QImage& large = FLarge.at(static_cast<std::size_t>(Index));
  return Ratio > 1.0 && !large.isNull() ? large : Image(Index);
}

// Only red, green and blue are compared. A match becomes fully transparent and every other pixel
// fully opaque, whatever its alpha was.
int TImageList::AddMasked(const QImage& Image, QRgb MaskColor) {
  QImage img = Image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = MaskColor & 0x00FFFFFFu;
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      row[x] = (row[x] & 0x00FFFFFFu) == key ? 0u : (row[x] | 0xFF000000u);
  }
  return Add(img);
}

QIcon TImageList::Icon(int Index) const {
  QIcon icon(QPixmap::fromImage(Image(Index)));
  if (const QImage& large = FLarge.at(static_cast<std::size_t>(Index)); !large.isNull())
    icon.addPixmap(QPixmap::fromImage(large));
  return icon;
}

namespace ImgTools {

int AddIconResource(int Size, const std::string& Name, TImageList& List) {
  // The function-local static makes the registration run on the first call only.
  static const bool loaded = (InitProgramResources(), true);
  (void)loaded;
  // Both sizes are shipped; a size without its own picture is scaled from the larger one.
  const QString name = QString::fromStdString(Name);
  // Sizes up to 16 use the 16 folder and larger ones the 32 folder; e.g. a 24-pixel icon comes
  // from the 32 folder, scaled to 24 x 24.
  QString path = QStringLiteral(":/icons/%1/%2.png").arg(Size <= 16 ? 16 : 32).arg(name);
  if (!QFile::exists(path)) path = QStringLiteral(":/icons/32/%1.png").arg(name);
  QImage img;
  if (Name.empty() || !QFile::exists(path) || !img.load(path))
    throw std::runtime_error("Icon resource not found: " + Name);
  if (img.width() != Size || img.height() != Size)
    img = img.scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The picture drawn for twice the size, where the program has one (the 16-pixel icons have theirs
  // among the 32-pixel ones).
  QImage large;
  const QString largePath = QStringLiteral(":/icons/%1/%2.png").arg(2 * Size).arg(name);
  if (QFile::exists(largePath) && !large.load(largePath)) large = QImage();
  return List.Add(img, large);
}

std::uint8_t BrightenChannel(std::uint8_t Value) {
  return Value + 20 >= 255 ? 255 : static_cast<std::uint8_t>(Value + 20);
}

void GrayBitmap(QImage& Bitmap) {
  if (Bitmap.format() != QImage::Format_ARGB32) Bitmap = Bitmap.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < Bitmap.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(Bitmap.scanLine(y));
    for (int x = 0; x < Bitmap.width(); ++x) {
      const QRgb p = row[x];
      const unsigned r = BrightenChannel(static_cast<std::uint8_t>(qRed(p)));
      const unsigned g = BrightenChannel(static_cast<std::uint8_t>(qGreen(p)));
      const unsigned b = BrightenChannel(static_cast<std::uint8_t>(qBlue(p)));
      // The weights add up to 256, so the shift by 8 gives their weighted mean; e.g. the key
      // brightened to 145, 42, 20 gives 18045 >> 8 = 70.
      const unsigned v = (77 * r + 150 * g + 29 * b) >> 8;
      row[x] = (p & 0xFF000000u) | (v << 16) | (v << 8) | v;
    }
  }
}

TImageList* CreateGrayImageList(const TImageList& Source, QObject* Owner) {
  auto* list = new TImageList(Source.Width(), Source.Height(), Owner);
  QImage scratch(Source.Width(), Source.Height(), QImage::Format_ARGB32);
  for (int i = 0; i < Source.Count(); ++i) {
    scratch.fill(GrayKeyColor);
    {
      QPainter p(&scratch);
      p.drawImage(0, 0, Source.Image(i));
    }
    GrayBitmap(scratch);
    // Each image was drawn over the opaque key, so its uncovered pixels now hold the grayed key.
    // AddMasked clears every pixel of the top-left pixel's colour, which is that grey wherever the
    // source leaves the corner uncovered. A zero-sized list masks with 0.
    list->AddMasked(scratch, scratch.isNull() ? 0u : scratch.pixel(0, 0));
  }
  return list;
}

QIcon IconWithDisabled(const TImageList& Normal, const TImageList* Disabled, int Index) {
  QIcon icon = Normal.Icon(Index);
  // Only Disabled is checked against Index; Normal.Icon reads through vector::at and throws
  // std::out_of_range for a bad one.
  if (Disabled && Index < Disabled->Count())
    icon.addPixmap(QPixmap::fromImage(Disabled->Image(Index)), QIcon::Disabled);
  return icon;
}

}  // namespace ImgTools
