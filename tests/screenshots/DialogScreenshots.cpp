// Not a check: `make screenshots` runs this with VORELANE_SCREENSHOT_DIR set, so that every dialog
// of the window (each page of the options) can be looked at as a picture.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <cstdlib>

#include "dialogs/DialogTestSupport.h"
#include "ui/dialogs/CompareFoldersUnit.h"
#include "ui/dialogs/ExcludeUnit.h"
#include "ui/dialogs/FilterUnit.h"
#include "ui/dialogs/OptionsFormUnit.h"
#include "ui/dialogs/QuickCheckUnit.h"
#include "ui/dialogs/TagsUnit.h"

namespace {

// Shows the dialog and lets pending events run, so the grab captures a laid-out window. It then
// writes the PNG to dir plus name, so dir must already end in a slash. A failed save is a
// non-fatal failure tagged with the file name, so the remaining pictures are still taken.
void Save(QWidget& dialog, const QString& dir, const char* name) {
  dialog.show();
  dlgtest::Settle();
  EXPECT_TRUE(dialog.grab().save(dir + QString::fromLatin1(name))) << name;
}

}  // namespace

TEST(Screenshots, Dialogs) {
  const char* dir = std::getenv("VORELANE_SCREENSHOT_DIR");
  // An unset or empty directory skips the test, so ordinary test runs never write pictures.
  if (!dir || !*dir) GTEST_SKIP() << "VORELANE_SCREENSHOT_DIR not set";
  ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir)));
  const QString out = QString::fromLocal8Bit(dir) + QLatin1Char('/');
  // A fresh registry in a temporary folder holds the settings changed below; it is removed only
  // after the block, once every form in it is destroyed.
  RegistryHive::Install(std::make_unique<RegistryHive>(vltest::MakeTempDir("shots") / "registry.sqlite"));
  {
    TMainForm main;
    // Sample values are set before any dialog is built, so the dialogs constructed below can show
    // filled-in fields.
    Settings->SetExcludeExt("*.mp3|*.wav");
    Settings->DoNotMarkSmallerFileSize = true;
    Settings->SmallerFileSize = 500;
    Settings->SmallerFileSizeType = suKilobytes;
    Settings->SetQuickCheckExt("*.wav|*.flac");
    Settings->QuickCheckFolders = {"/home/user/Music/Live recordings/", "/home/user/Music/Old/"};
    Settings->Filter->SetFiltExcludeExt("*.wma");
    Settings->Filter->FiltFolders = {"/home/user/Music/Podcasts/"};
    Settings->TagTypes = ttTitle | ttArtist;
    Settings->ArtistSimilarity = 87.5f;

    TOptionsForm options(main);
    const char* const pages[] = {"options-general.png", "options-file-formats.png", "options-columns.png"};
    // The bound of 3 must match the number of names in pages; each index selects one options page
    // before its grab.
    for (int page = 0; page < 3; ++page) {
      options.PageControl->setCurrentIndex(page);
      Save(options, out, pages[page]);
    }
    TExcludeForm exclude(&main);
    Save(exclude, out, "exclude.png");
    TQuickCheckForm quick(main);
    Save(quick, out, "quick-check.png");
    TFilterForm filter(main);
    Save(filter, out, "filter.png");
    TCompareFoldersForm compare(main);
    // The compare dialog's fields are filled by hand just before its grab.
    compare.SourceFolder->setText(QStringLiteral("/home/user/Music/"));
    AddFolders(compare.TargetFolders, {"/media/backup/Music", "/home/user/Downloads"});
    Save(compare, out, "compare-folders.png");
    TTagsForm tags(&main);
    Save(tags, out, "tags.png");
    main.close();
  }
  RegistryHive::Install(nullptr);
}
