#pragma once
// The small icon of a file type, found by the file's name alone (the file is never opened). The
// window asks once per extension and run; tests put a provider of their own in its place.
#include <QImage>
#include <QString>

class TFileIconProvider {
 public:
  virtual ~TFileIconProvider() = default;
  // A Size x Size picture for files named like FileName, or a null image when there is none.
  virtual QImage SmallIcon(const QString& FileName, int Size) = 0;
};

// Lets the window find the desktop's icon themes also where no desktop session tells it where they
// are, with a theme that has a picture per audio format behind the user's own. Once per process.
void UseDesktopIconThemes();

// The icon theme's picture for the name's MIME type, else the generic audio icon, else the style's
// file icon.
class TMimeIconProvider : public TFileIconProvider {
 public:
  QImage SmallIcon(const QString& FileName, int Size) override;
};
