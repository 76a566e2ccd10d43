// The desktop's MIME-type icon of a file name, drawn at the asked size.
#include "ui/widgets/FileIconProvider.h"

#include <QApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QStyle>

QImage TMimeIconProvider::SmallIcon(const QString& FileName, int Size) {
  static const QMimeDatabase mimes;
  const QMimeType type = mimes.mimeTypeForFile(FileName, QMimeDatabase::MatchExtension);
  QIcon icon;
  for (const QString& name : {type.iconName(), type.genericIconName(), QStringLiteral("audio-x-generic")}) {
    if (!name.isEmpty()) icon = QIcon::fromTheme(name);
    if (!icon.isNull()) break;
  }
  if (icon.isNull() && QApplication::style()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  return icon.isNull() ? QImage() : icon.pixmap(Size, Size).toImage();
}
