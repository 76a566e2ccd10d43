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

// The icon theme's picture for the name's MIME type, else the generic audio icon, else the style's
// file icon.
class TMimeIconProvider : public TFileIconProvider {
 public:
  QImage SmallIcon(const QString& FileName, int Size) override;
};
