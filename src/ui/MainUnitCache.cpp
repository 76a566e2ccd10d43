// The compare method, the similarity, the cache list and the auto-check rule, with the buttons beside
// them (tags compare settings, exclusions), and their connections.
#include <dirent.h>
#include <unistd.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/base/Desktop.h"
#include "engine/settings/RegistryValues.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "engine/store/Storage.h"
#include "ui/GridGuards.h"
#include "ui/MainUnit.h"
#include "ui/widgets/PathText.h"

namespace {

constexpr int FixedCacheItems = 2;  // "< No Cache >", "< New Cache >"
const std::string DefaultCacheName = "Default";

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool EqualWithoutCase(const std::string& a, const std::string& b) {
  return QString::compare(PathToText(a), PathToText(b), Qt::CaseInsensitive) == 0;
}

// The caches of the folder: each NAME.idx with a NAME.dat beside it. Sorted without regard to case, as
// a file manager lists them. False with the reason when the folder cannot be listed.
bool ListCaches(const std::string& folder, std::vector<std::string>& names, std::string& error) {
  if (folder.empty()) {
    error = "No cache folder is set.";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    error = std::strerror(errno);
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".idx") != 0) continue;
    const std::string name = file.substr(0, file.size() - 4);
    if (!IsValidCacheName(name)) continue;
    if (IsRegularFile(CacheFilePath(folder, name, ".idx")) &&
        IsRegularFile(CacheFilePath(folder, name, ".dat")))
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int order = QString::compare(PathToText(a), PathToText(b), Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
  });
  return true;
}

// The cache name an item stands for: its own bytes, which the shown text may not carry.
std::string CacheItemName(const QComboBox* list, int index) {
  return list->itemData(index).toByteArray().toStdString();
}

void AddCacheItem(QComboBox* list, const std::string& name) {
  list->addItem(PathToText(name), QByteArray::fromStdString(name));
}

// The item of a cache: spelled exactly so, else spelled so without regard to case; -1 when none.
int FindCacheItem(const QComboBox* list, const std::string& name) {
  for (int i = FixedCacheItems; i < list->count(); ++i)
    if (CacheItemName(list, i) == name) return i;
  for (int i = FixedCacheItems; i < list->count(); ++i)
    if (EqualWithoutCase(CacheItemName(list, i), name)) return i;
  return -1;
}

bool KeptForIdenticalFiles(int rule) {
  return rule == acNone || rule == acOlderDate || rule == acNewerDate || rule == acShorterName ||
         rule == acLongerName;
}

}  // namespace

void TMainForm::ConnectCacheControls() {
  // Only the user's own choices run the handlers; filling a control runs none.
  connect(CompareMethod, &QComboBox::activated, this,
          [this] { Guarded(this, [this] { CompareMethodChange(TInvokedBy::User); }); });
  connect(TagsSpeedButton, &QToolButton::clicked, this, Slot(this, &TMainForm::TagsSpeedButtonClick));
  connect(SimilaritySpinEdit, &QDoubleSpinBox::valueChanged, this,
          Slot(this, &TMainForm::SimilaritySpinEditChange));
  connect(DBComboBox, &QComboBox::activated, this, Slot(this, &TMainForm::DBComboBoxChange));
  connect(DeleteCacheButton, &QToolButton::clicked, this, Slot(this, &TMainForm::DeleteCacheButtonClick));
  connect(AutoCheckCombo, &QComboBox::activated, this, Slot(this, &TMainForm::AutoCheckComboChange));
  // Toggled, not clicked: an assistive tool's Toggle turns the button without clicking it, and must run
  // the command as a click does. The window's own changes of the button block its signals.
  connect(AutoAdvanced, &QPushButton::toggled, this,
          [this] { Guarded(this, [this] { AutoAdvancedClick(TInvokedBy::User); }); });
  TagsSpeedButton->setAccessibleName(TagsSpeedButton->toolTip());
  DeleteCacheButton->setAccessibleName(DeleteCacheButton->toolTip());
}

// ---- method and similarity

void TMainForm::ApplyCompareMethod(bool Store) {
  const int method = CompareMethod->currentIndex();
  if (method < fmAudioCompare || method > fmSimilarTags || !Settings) return;
  if (Store) Settings->FindMode = static_cast<TFindMode>(method);
  // Similarity and cache exist only for comparison by sound.
  const bool audio = method == fmAudioCompare;
  for (QWidget* w : {static_cast<QWidget*>(DBComboBox), static_cast<QWidget*>(SimilaritySpinEdit)}) {
    w->setEnabled(audio);
    w->setVisible(audio);
  }
  for (QWidget* w : {static_cast<QWidget*>(SimLabel), static_cast<QWidget*>(CacheLabel),
                     static_cast<QWidget*>(PerLabel), static_cast<QWidget*>(DeleteCacheButton)})
    w->setVisible(audio);
  if (method == fmIdenticalFiles && !KeptForIdenticalFiles(Settings->AutoCheckType)) {
    Settings->AutoCheckType = acOlderDate;
    const QSignalBlocker block(AutoCheckCombo);
    AutoCheckCombo->setCurrentIndex(acOlderDate);
    AutoCheckCombo->setToolTip(AutoCheckCombo->currentText());
  }
}

void TMainForm::CompareMethodChange(TInvokedBy By) {
  const int method = CompareMethod->currentIndex();
  TagsSpeedButton->setVisible(method == fmSimilarTags);
  DBComboBox->setEnabled(method == fmAudioCompare);
  DBComboBox->setVisible(method == fmAudioCompare);
  // The stored method is still the previous one while the tags dialog is open.
  if (By == TInvokedBy::User) ShowTagsCompareDialog();
  ApplyCompareMethod(true);
}

void TMainForm::ShowTagsCompareDialog() {
  // A cancelled dialog puts the previous method back.
  if (CompareMethod->currentIndex() == fmSimilarTags) ShowTagsDialog();
  TagsSpeedButton->setVisible(CompareMethod->currentIndex() == fmSimilarTags);
}

void TMainForm::TagsSpeedButtonClick() { ShowTagsCompareDialog(); }

void TMainForm::SimilaritySpinEditChange() {
  if (Settings) Settings->Similarity = static_cast<float>(SimilaritySpinEdit->value());
}

// ---- cache list

void TMainForm::FillCacheList() {
  if (!Settings) return;
  std::vector<std::string> names;
  std::string error;
  if (!ListCaches(Settings->CacheFolder, names, error)) {
    names.clear();
    ShowErrorBox("Cannot list the cache folder " + Settings->CacheFolder + "\r\n" + error, this);
  }
  const QSignalBlocker block(DBComboBox);
  DBComboBox->clear();
  DBComboBox->addItem(QStringLiteral("< No Cache >"));
  DBComboBox->addItem(QStringLiteral("< New Cache >"));
  for (const std::string& name : names) AddCacheItem(DBComboBox, name);
  if (FindCacheItem(DBComboBox, DefaultCacheName) < 0) AddCacheItem(DBComboBox, DefaultCacheName);
  const std::string& stored = Settings->CacheName;
  if (stored.empty()) {
    DBComboBox->setCurrentIndex(0);
    return;
  }
  // A stored name that names no listed cache falls back to "Default"; the setting keeps it until the
  // user picks another. The project takes the item's own spelling, which is the file's.
  int item = IsValidCacheName(stored) ? FindCacheItem(DBComboBox, stored) : -1;
  if (item < 0) item = FindCacheItem(DBComboBox, DefaultCacheName);
  DBComboBox->setCurrentIndex(item);
  if (Project) Project->CacheName = CacheItemName(DBComboBox, item);
}

int TMainForm::CacheItemIndex(const std::string& Name) const {
  for (int i = FixedCacheItems; i < DBComboBox->count(); ++i)
    if (CacheItemName(DBComboBox, i) == Name) return i;
  return -1;
}

void TMainForm::SelectCacheItem(const std::string& Name) {
  const QSignalBlocker block(DBComboBox);
  int item = CacheItemIndex(Name);
  if (item < 0) {
    AddCacheItem(DBComboBox, Name);
    item = DBComboBox->count() - 1;
  }
  DBComboBox->setCurrentIndex(item);
}

void TMainForm::DBComboBoxChange() {
  if (!Settings || !Project) return;
  const int item = DBComboBox->currentIndex();
  const std::string name = item < FixedCacheItems ? std::string() : CacheItemName(DBComboBox, item);
  const bool changed = name != Project->CacheName;
  Project->CacheName = name;
  Settings->CacheName = name;
  if (changed) UpdateCaption(true);
}

void TMainForm::DeleteCacheButtonClick() {
  const int item = DBComboBox->currentIndex();
  if (item < FixedCacheItems || !Settings || ScanRunning()) return;
  const std::string name = CacheItemName(DBComboBox, item);
  if (!ShowConfirmBox("Do you want to delete cache " + name + "?", this)) return;
  std::string failed;
  try {
    for (const char* ext : {".idx", ".dat"}) {
      const std::string path = CacheFilePath(Settings->CacheFolder, name, ext);
      if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        failed += "\r\n" + path + ": " + std::strerror(errno);
    }
  } catch (const ECacheError& e) {
    failed = std::string("\r\n") + e.what();
  }
  if (!failed.empty()) {
    // The cache is still there (or half of it): it stays listed.
    ShowErrorBox("Cannot delete cache " + name + failed, this);
    return;
  }
  const QSignalBlocker block(DBComboBox);
  DBComboBox->removeItem(item);
  const int last = DBComboBox->count() - 1;
  if (last < FixedCacheItems) {
    DBComboBox->setCurrentIndex(1);
    if (Project) Project->CacheName.clear();
  } else {
    DBComboBox->setCurrentIndex(last);
    if (Project) Project->CacheName = CacheItemName(DBComboBox, last);
  }
}

// ---- the auto-check rule and its exclusions

void TMainForm::AutoCheckComboChange() {
  if (!Settings) return;
  const TAutoCheckType old = Settings->AutoCheckType;
  const int rule = AutoCheckCombo->currentIndex();
  Settings->AutoCheckType = static_cast<TAutoCheckType>(rule);
  AutoCheckCombo->setToolTip(AutoCheckCombo->currentText());
  if (Settings->FindMode == fmIdenticalFiles && (rule == acSmallerSize || rule == acBiggerSize)) {
    Settings->AutoCheckType = old;
    const QSignalBlocker block(AutoCheckCombo);
    AutoCheckCombo->setCurrentIndex(old);
    AutoCheckCombo->setToolTip(AutoCheckCombo->currentText());
    ShowErrorBox("The selected auto-check action is not applicable in equal files scan mode.", this);
  }
}

void TMainForm::AutoAdvancedClick(TInvokedBy By) {
  // The dialog saves what it changes and shows the state on the button when it closes.
  if (By == TInvokedBy::User)
    ShowExcludeDialog();
  else
    UpdateExcludeCaption();
}
