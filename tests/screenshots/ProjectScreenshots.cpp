// Not a check: `make screenshots` renders the folder list, the folder browser, the method list and a
// project's caption, so that they can be looked at as pictures.
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <cstdlib>

#include "WindowTestSupport.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/widgets/FolderTree.h"
#include "ui/widgets/PathText.h"

namespace fs = std::filesystem;
using namespace vltest;

namespace {

// The window with a title bar drawn above it: offscreen windows have no frame to show the caption in.
QImage WithCaption(QWidget& w) {
  const QPixmap body = w.grab();
  const int bar = 28;
  QImage out(body.width(), body.height() + bar, QImage::Format_ARGB32);
  out.fill(QColor(0x3c, 0x3f, 0x41));
  QPainter p(&out);
  p.setPen(Qt::white);
  QFont f = w.font();
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, body.width(), bar), Qt::AlignCenter, w.windowTitle());
  p.drawPixmap(0, bar, body);
  return out;
}

// The window with a drop-down list's open list painted below it (the offscreen screen is smaller than
// the window, so the list itself is pushed elsewhere).
QImage WithPopup(QWidget& w, QComboBox* list) {
  QImage out = w.grab().toImage();
  QPainter p(&out);
  p.drawPixmap(list->mapTo(&w, QPoint(0, list->height())), list->view()->window()->grab());
  return out;
}

}  // namespace

TEST(Screenshots, FoldersBrowserMethodListAndCaption) {
  const char* dir = std::getenv("VORELANE_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "VORELANE_SCREENSHOT_DIR not set";
  ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir)));
  const QString out = QString::fromLocal8Bit(dir) + QLatin1Char('/');
  const fs::path music = fs::path(TextToPath(QDir::homePath())) / "Music";
  for (const char* sub :
       {"Classical/Bach", "Classical/Mozart", "Jazz", "Rock/1970s", "Rock/1980s", "Podcasts"})
    fs::create_directories(music / sub);

  {
    TMainForm w;
    w.show();
    Settle(5);
    w.setWindowState(Qt::WindowNoState);
    w.resize(1280, 800);
    const char* const folders[] = {"Classical", "Jazz", "Rock/1970s", "Podcasts"};
    for (const char* sub : folders) w.AddFolderToList((music / sub).string());
    Finder->Folders[0].Flags = flExcludeFromAutoCheck | flDisableSelfScan;
    Finder->Folders[2].Flags = flDisableSelfScan;
    Finder->Folders[3].Flags = flExcludeFromAutoCheck;
    w.RebuildFoldersGrid();
    w.FoldersGrid->selectRow(1);
    Settle(5);
    EXPECT_TRUE(w.RightPanel->grab().save(out + QStringLiteral("folder-list.png")));
    w.Project->FileName = (music / "Weekend mix.vlpf").string();
    w.UpdateCaption(true);
    EXPECT_TRUE(WithCaption(w).save(out + QStringLiteral("project-caption.png")));

    w.CompareMethod->showPopup();
    Settle(5);
    EXPECT_TRUE(WithPopup(w, w.CompareMethod).save(out + QStringLiteral("method-list-open.png")));
    w.CompareMethod->hidePopup();
    Finder->Folders.clear();
  }

  TBrowseForFoldersForm browser;
  browser.show();
  browser.SetStartFolder((music / "Rock").string());
  for (const char* sub : {"Classical", "Rock/1970s", "Rock/1980s", "Jazz"})
    browser.Checks->SetChecked((music / sub).string(), true);
  browser.Checks->SetChecked((music / "Classical/Mozart").string(), false);
  for (const char* sub : {"Classical", "Rock"})
    browser.VET->expand(browser.Checks->mapFromSource(browser.Roots->IndexOfPath((music / sub).string())));
  for (int i = 0; i < 20; ++i) QTest::qWait(10);
  EXPECT_TRUE(browser.grab().save(out + QStringLiteral("folder-browser.png")));
}
