// The Options dialog's three pages, the settings shown on them, their checks, and what OK stores.
#include "ui/dialogs/OptionsFormUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/Text.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/dialogs/DialogHost.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/widgets/PathText.h"

const char* const FolderNameMessage =
    "A folder name can't contain any of the following characters: \n\r * ? \" < > | ";

const char* const FileTypeRowTexts[FileTypeRowCount] = {
    "AAC Files (*.aac; *.mp4; *.m4a; *.m4p; *.m4r)",
    "AC3 Files (*.ac3)",
    "AIFF Files (*.aif; *.aiff)",
    "Monkey's Audio APE Files (*.ape)",
    "FLAC Files (*.flac)",
    "MP3 Files (*.mp3; *.mp2; *.mp1; *.mpa)",
    "Musepack Files (*.mpc)",
    "OGG Files (*.ogg)",
    "True Audio Files (*.tta)",
    "WAV Files (*.wav)",
    "WavPack Files (*.wv)",
    "Windows Media Audio Files (*.wma)",
};
const std::uint8_t FileTypeRowMembers[FileTypeRowCount] = {itAAC, itAC3, itAIFF, itAPE, itFLAC, itMP3,
                                                           itMPC, itOGG, itTTA,  itWAV, itWV,   itWMA};
const char* const ColumnCaptions[ColumnBoxCount] = {"File Name",   "Folder",         "Duration",  "Bit Rate",
                                                    "Sample Rate", "Bit Resolution", "File Size", "Date/Time",
                                                    "Similarity",  "Group"};

namespace {

constexpr int MP3Row = 5;
// The list offers "Idle" to "Highest"; the scan thread's time-critical level (6) is not offered.
constexpr int HighestOfferedPriority = 5;

QCheckBox* Box(QWidget* Parent, const char* Name, const char* Caption) {
  return Named(new QCheckBox(QString::fromLatin1(Caption), Parent), Name);
}

// Ctrl+Tab and Ctrl+Shift+Tab turn the pages wherever the focus is in the dialog: a control that
// takes the key for itself (a drop-down list searching its items) kept it from the pages.
class TPageKeys : public QObject {
 public:
  TPageKeys(QDialog* Dialog, QTabWidget* Pages) : QObject(Dialog), FDialog(Dialog), FPages(Pages) {
    qApp->installEventFilter(this);
  }
  ~TPageKeys() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(Event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    const auto* widget = qobject_cast<QWidget*>(Watched);
    if (!tab || !(key->modifiers() & Qt::ControlModifier) || !widget || widget->window() != FDialog)
      return false;
    const int count = FPages->count();
    const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
    if (count > 0) FPages->setCurrentIndex((FPages->currentIndex() + (back ? count - 1 : 1)) % count);
    return true;
  }

 private:
  QDialog* FDialog;
  QTabWidget* FPages;
};

}  // namespace

TOptionsForm::TOptionsForm(TDialogHost& Host)
    : TDialogBase(Host.DialogOwner(), QStringLiteral("Options"), OptionsHelpTopic), FHost(Host) {
  setObjectName(QStringLiteral("OptionsForm"));
  auto* layout = new QVBoxLayout(this);
  PageControl = Named(new QTabWidget(this), "PageControl");
  PageControl->addTab(CreateGeneralPage(), QStringLiteral("General"));
  PageControl->addTab(CreateFileFormatsPage(), QStringLiteral("File Formats"));
  PageControl->addTab(CreateColumnsPage(), QStringLiteral("Columns"));
  PageControl->tabBar()->setAccessibleName(QStringLiteral("Option pages"));
  layout->addWidget(PageControl);
  new TPageKeys(this, PageControl);

  layout->addLayout(OKCancelRow([this] { OKButtonClick(); }));
  FinishLayout(OKButton);
  ShowSettings();
}

QWidget* TOptionsForm::CreateGeneralPage() {
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  auto* group = Named(new QGroupBox(QStringLiteral(" Program "), page), "ProgramGroupBox");
  auto* g = new QGridLayout(group);
  MinimizeToTray = Box(group, "MinimizeToTray", "Minimize to system tray");
  LoadLastProject = Box(group, "LoadLastProject", "Load last project on program startup");
  ShowUserCheckedColor = Box(group, "ShowUserCheckedColor", "Show user checked files in different color");
  ShowUserCheckedBold = Box(group, "ShowUserCheckedBold", "Show user checked files in bold font");
  NotDuplicateEnabled =
      Box(group, "NotDuplicateEnabled", "Files are not duplicates if their play time differ more than");
  NotDuplicateDiff = Named(new QSpinBox(group), "NotDuplicateDiff");
  NotDuplicateDiff->setRange(0, 9999);
  NotDuplicateDiff->setAccessibleName(QStringLiteral("Play time difference in seconds"));
  RemoveSingleFileGroups = Box(group, "RemoveSingleFileGroups",
                               "Remove from list groups containing single file after delete/move");
  DelWholeGroupWarning =
      Box(group, "DelWholeGroupWarning", "Show warning if all files in a group are marked upon delete/move");
  EnableLog = Box(group, "EnableLog", "Enable logging");
  int row = 0;
  for (QCheckBox* b : {MinimizeToTray, LoadLastProject, ShowUserCheckedColor, ShowUserCheckedBold})
    g->addWidget(b, row++, 0, 1, 3);
  g->addWidget(NotDuplicateEnabled, row, 0);
  g->addWidget(NotDuplicateDiff, row, 1);
  g->addWidget(new QLabel(QStringLiteral("secs"), group), row++, 2);
  for (QCheckBox* b : {RemoveSingleFileGroups, DelWholeGroupWarning, EnableLog})
    g->addWidget(b, row++, 0, 1, 3);

  auto* priorityLabel = new QLabel(QStringLiteral("Process priority: "), group);
  PriorityComboBox = Named(new QComboBox(group), "PriorityComboBox");
  PriorityComboBox->addItems({QStringLiteral("Idle"), QStringLiteral("Lowest"), QStringLiteral("Lower"),
                              QStringLiteral("Normal"), QStringLiteral("Higher"), QStringLiteral("Highest")});
  priorityLabel->setBuddy(PriorityComboBox);
  auto* priorityRow = new QHBoxLayout;
  priorityRow->addWidget(priorityLabel);
  priorityRow->addWidget(PriorityComboBox);
  priorityRow->addStretch();
  g->addLayout(priorityRow, row++, 0, 1, 3);

  auto* cacheLabel = new QLabel(QStringLiteral("Cache files folder:"), group);
  g->addWidget(cacheLabel, row++, 0, 1, 3);
  CacheFolder = Named(new QLineEdit(group), "CacheFolder");
  cacheLabel->setBuddy(CacheFolder);
  CacheFolder->setAccessibleName(QStringLiteral("Cache files folder"));
  CacheFolder->installEventFilter(this);
  CacheFolderBrowse = Named(new QToolButton(group), "CacheFolderBrowse");
  CacheFolderBrowse->setText(QStringLiteral("..."));
  CacheFolderBrowse->setAccessibleName(QStringLiteral("Browse for the cache folder"));
  CacheFolderBrowse->setToolTip(CacheFolderBrowse->accessibleName());
  connect(CacheFolderBrowse, &QToolButton::clicked, this, Safe([this] { BrowseCacheFolder(); }));
  auto* cacheRow = new QHBoxLayout;
  cacheRow->addWidget(CacheFolder, 1);
  cacheRow->addWidget(CacheFolderBrowse);
  g->addLayout(cacheRow, row++, 0, 1, 3);
  pageLayout->addWidget(group);
  return page;
}

QWidget* TOptionsForm::CreateFileFormatsPage() {
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  auto* group = Named(new QGroupBox(QStringLiteral(" Search for file types "), page), "FileTypesGroupBox");
  auto* g = new QVBoxLayout(group);
  FileTypesListBox = Named(new QListWidget(group), "FileTypesListBox");
  FileTypesListBox->setAccessibleName(QStringLiteral("Search for file types"));
  for (const char* text : FileTypeRowTexts) {
    auto* item = new QListWidgetItem(QString::fromLatin1(text), FileTypesListBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  g->addWidget(FileTypesListBox);
  pageLayout->addWidget(group);
  return page;
}

QWidget* TOptionsForm::CreateColumnsPage() {
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  auto* groups = new QHBoxLayout;
  const auto columnGroup = [page](const char* caption, const char* name, const char* prefix,
                                  std::array<QCheckBox*, ColumnBoxCount>& boxes) {
    auto* group = Named(new QGroupBox(QString::fromLatin1(caption), page), name);
    auto* g = new QVBoxLayout(group);
    // Box k stands for bit k + 1: the boxes are made in that order and the group holds nothing else.
    for (int k = 0; k < ColumnBoxCount; ++k) {
      QString boxName = QString::fromLatin1(prefix) + QString::fromLatin1(ColumnCaptions[k]);
      boxName.remove(QLatin1Char(' ')).remove(QLatin1Char('/'));
      boxes[static_cast<std::size_t>(k)] = new QCheckBox(QString::fromLatin1(ColumnCaptions[k]), group);
      boxes[static_cast<std::size_t>(k)]->setObjectName(boxName);
      g->addWidget(boxes[static_cast<std::size_t>(k)]);
    }
    return group;
  };
  groups->addWidget(columnGroup(" Visible Columns ", "VisibleColumnsGroupBox", "Col", VisibleColumns));
  groups->addWidget(columnGroup(" Auto Size Columns  ", "AutoSizeColumnsGroupBox", "ACol", AutoSizeColumns));
  pageLayout->addLayout(groups);
  PreserveGroupOrder = Box(page, "PreserveGroupOrder", "Preserve group integrity on sort");
  pageLayout->addWidget(PreserveGroupOrder);
  return page;
}

void TOptionsForm::ShowSettings() {
  const TSettings& s = FHost.ProgramSettings();
  MinimizeToTray->setChecked(s.MinimizeToTray);
  LoadLastProject->setChecked(s.LoadLastProject);
  ShowUserCheckedColor->setChecked(s.ShowUserCheckedColor);
  ShowUserCheckedBold->setChecked(s.ShowUserCheckedBold);
  NotDuplicateEnabled->setChecked(s.NotDuplicateEnabled);
  NotDuplicateDiff->setValue(std::clamp(s.NotDuplicateDiff, 0, 9999));
  RemoveSingleFileGroups->setChecked(s.RemoveSingleFileGroups);
  DelWholeGroupWarning->setChecked(s.ShowDelWholeGroupWarning);
  EnableLog->setChecked(s.EnableLog);
  // A stored time-critical level shows as the highest offered one, which OK then stores.
  PriorityComboBox->setCurrentIndex(std::min<int>(s.Priority, HighestOfferedPriority));
  ShowPath(CacheFolder, s.CacheFolder);
  for (int row = 0; row < FileTypeRowCount; ++row) {
    const bool on = (s.FileTypes >> FileTypeRowMembers[row]) & 1u;
    FileTypesListBox->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  for (int k = 0; k < ColumnBoxCount; ++k) {
    VisibleColumns[static_cast<std::size_t>(k)]->setChecked(IsBitSet(s.Columns, k + 1));
    AutoSizeColumns[static_cast<std::size_t>(k)]->setChecked(IsBitSet(s.ColumnsAutoSize, k + 1));
  }
  PreserveGroupOrder->setChecked(s.PreserveGroupOrder);
}

std::string TOptionsForm::BadFolderCharacterMessage(const std::string& Text) {
  const auto bad = std::find_if(Text.begin(), Text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 32 || c == '"' || c == '<' || c == '>' || c == '|';
  });
  if (bad == Text.end()) return {};
  if (static_cast<unsigned char>(*bad) >= 32) return FolderNameMessage;
  // The message's list cannot show these: it names the one refused.
  return "\"" + PathToText(Text).toStdString() + "\"\r\n\r\nA folder name can't contain " +
         CharacterName(*bad) + ".";
}

void TOptionsForm::StoreFileTypes() {
  TFileTypes types = 0;
  for (int row = 0; row < FileTypeRowCount; ++row)
    if (FileTypesListBox->item(row)->checkState() == Qt::Checked)
      types |= FileTypeBit(static_cast<TImageType>(FileTypeRowMembers[row]));
  if (types == 0) {
    ShowErrorBox("At least one file type should be selected.\r\nMP3 format is now automatically selected.",
                 this);
    FileTypesListBox->item(MP3Row)->setCheckState(Qt::Checked);
    types = FileTypeBit(itMP3);
  }
  TSettings& s = FHost.ProgramSettings();
  s.FileTypes = types;
  std::vector<std::string> masks;
  s.FillMasks(masks);
  FHost.SetSearchMasks(masks);
}

void TOptionsForm::StoreChecksAndColumns() {
  TSettings& s = FHost.ProgramSettings();
  s.Priority =
      static_cast<TThreadPriority>(std::clamp(PriorityComboBox->currentIndex(), 0, HighestOfferedPriority));
  s.LoadLastProject = LoadLastProject->isChecked();
  s.MinimizeToTray = MinimizeToTray->isChecked();
  s.ShowUserCheckedColor = ShowUserCheckedColor->isChecked();
  s.EnableLog = EnableLog->isChecked();
  s.RemoveSingleFileGroups = RemoveSingleFileGroups->isChecked();
  s.ShowUserCheckedBold = ShowUserCheckedBold->isChecked();
  s.ShowDelWholeGroupWarning = DelWholeGroupWarning->isChecked();
  s.NotDuplicateEnabled = NotDuplicateEnabled->isChecked();
  s.NotDuplicateDiff = NotDuplicateDiff->value();
  for (int k = 0; k < ColumnBoxCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    s.Columns = VisibleColumns[i]->isChecked() ? IncludeBit(s.Columns, k + 1) : ExcludeBit(s.Columns, k + 1);
    s.ColumnsAutoSize = AutoSizeColumns[i]->isChecked() ? IncludeBit(s.ColumnsAutoSize, k + 1)
                                                        : ExcludeBit(s.ColumnsAutoSize, k + 1);
  }
}

void TOptionsForm::OKButtonClick() {
  StoreFileTypes();
  StoreChecksAndColumns();
  // The folder is found on disk once; the check and the setting get that same path.
  const TFolderOnDisk typed = TypedFolder(CacheFolder, TFolderUse::fuCreate);
  const std::string& folder = typed.Path;
  const std::string bad = BadFolderCharacterMessage(folder);
  if (!bad.empty() || !typed.Reason.empty()) {
    PageControl->setCurrentIndex(0);
    CacheFolder->setFocus();
    ShowErrorBox(bad.empty() ? typed.Reason : bad);
    return;
  }
  if (!FHost.CheckCacheFolder(folder)) return;
  TSettings& s = FHost.ProgramSettings();
  // Stored with its trailing "/", so a folder typed without one holds the caches inside it.
  s.CacheFolder = WithOneTrailingSlash(folder);
  s.PreserveGroupOrder = PreserveGroupOrder->isChecked();
  FHost.ApplyColumnVisibility();
  FHost.DupGridView()->viewport()->update();
  FHost.FillCacheList();
  FHost.SaveSettings();
  accept();
}

void TOptionsForm::BrowseCacheFolder() {
  const TFolderOnDisk typed = TypedFolder(CacheFolder, TFolderUse::fuExisting);
  const bool start = typed.Reason.empty() && IsExistingFolder(typed.Path);
  const std::string chosen = BrowseForFolder("Select cache folder", 0, start ? typed.Path : std::string());
  if (!chosen.empty()) ShowPath(CacheFolder, chosen);
}

bool TOptionsForm::focusNextPrevChild(bool Next) {
  // A page that goes takes the focus with it; the page that comes gives it a place. Moved on here, it
  // would stop at OK in between, and a screen reader would say so.
  const QWidget* focused = QApplication::focusWidget();
  if (focused && PageControl->isVisible() && PageControl->isAncestorOf(focused) && !focused->isVisible())
    return true;
  return TDialogBase::focusNextPrevChild(Next);
}

bool TOptionsForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == CacheFolder && Event->type() == QEvent::KeyPress) {
    const QString typed = static_cast<QKeyEvent*>(Event)->text();
    const bool bad = std::any_of(typed.begin(), typed.end(),
                                 [](QChar c) { return QStringLiteral("\"*<>?|").contains(c); });
    if (bad) {
      ShowErrorBox(FolderNameMessage);
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}
