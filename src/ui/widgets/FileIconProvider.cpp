// The desktop's MIME-type icon of a file name, drawn at the asked size.
#include "ui/widgets/FileIconProvider.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMimeDatabase>
#include <QStyle>

void UseDesktopIconThemes() {
  static const bool done = [] {
    // Without a desktop session Qt looks only in its own resources: the themes installed under the
    // XDG data folders are added to where it looks.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dirs{
        qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    dirs += qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
      const QString icons = dir + QStringLiteral("/icons");
      if (!paths.contains(icons) && QDir(icons).exists()) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
    // The user's theme first; a picture it lacks (many have one for all audio) comes from a theme
    // that has one per format.
    const QString fallback = QIcon::fallbackThemeName();
    if (fallback.isEmpty() || fallback == QLatin1String("hicolor"))
      QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    return true;
  }();
  (void)done;
}

QImage TMimeIconProvider::SmallIcon(const QString& FileName, int Size) {
  UseDesktopIconThemes();
  static const QMimeDatabase mimes;
  const QMimeType type = mimes.mimeTypeForFile(FileName, QMimeDatabase::MatchExtension);
  QIcon icon;
  for (const QString& name : {type.iconName(), type.genericIconName(), QStringLiteral("audio-x-generic")}) {
    if (!name.isEmpty()) icon = QIcon::fromTheme(name);
    if (!icon.isNull()) break;
  }
  if (icon.isNull() && QApplication::style()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  return icon.isNull() ? QImage() : icon.pixmap(QSize(Size, Size), 1.0).toImage();
}
