// The main window's frame: creation and teardown, the stored grid layout, closing, keys, the tray and
// the splitters.
#include "ui/MainUnit.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindowStateChangeEvent>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "engine/base/KVGlobals.h"
#include "engine/collect/FindFile.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/settings/RegistryValues.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "engine/store/Storage.h"
#include "platform/MediaInfoLib.h"
#include "platform/RegistryHive.h"
#include "platform/TagsLibrary.h"
#include "platform/audio/AudioLib.h"
#include "ui/DupGridView.h"
#include "ui/FolderColumnHints.h"
#include "ui/player/PreviewBinding.h"
#include "ui/player/PreviewPage.h"
#include "ui/widgets/FileIconProvider.h"
#include "ui/widgets/FlipPanel.h"
#include "ui/widgets/HandlerGuards.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/PathText.h"
#include "ui/widgets/SimpleTimer.h"
#include "ui/widgets/UWhisperSplitter.h"
#include "ui/widgets/WindowPlacement.h"

namespace {

const char* const Icons16[] = {"P_HELP", "P_MAIL", "P_INFO", "P_TELL",     "P_NEW",
                               "P_OPEN", "P_LOCK", "P_SAVE", "P_SETTINGS", "P_HOME"};
const char* const Icons32[] = {"P_STOP",   "P_INFO",     "P_HELP", "P_NEW",  "P_OPEN",
                               "P_SAVE",   "P_SETTINGS", "P_PLAY", "P_AUTO", "P_ADD_FOLDER",
                               "P_FILTER", "P_QUICK",    "P_PAUSE"};
constexpr char FontAwesomeFile[] = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";

// The icon font's character U+F013 (a gear), black on white, as a Size x Size picture.
QImage GearGlyph(int Size) {
  QImage img(Size, Size, QImage::Format_ARGB32);
  img.fill(Qt::white);
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(FontAwesomeFile));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QStringLiteral("FontAwesome") : families.first();
  }();
  QFont font(family);
  font.setPixelSize(Size - 2);
  QPainter p(&img);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, Size, Size), Qt::AlignCenter, QString(QChar(0xF013)));
  return img;
}

std::string GridKey(const char* subkey) { return std::string("Grid\\") + subkey; }
std::string ColumnName(int i) { return "Column" + std::to_string(i); }

// Where a column stands when no layout is stored: the similarity, by which the user decides, right
// after the name and the folder, so that the three are in sight on a small screen; the others follow
// in their order.
int DefaultColumnPosition(int Column) {
  if (Column == ProgressColumn) return FolderColumn + 1;
  if (Column > FolderColumn && Column < ProgressColumn) return Column + 1;
  return Column;
}

// An integer of the stored layout: a 32-bit value, or decimal text where an older run wrote text.
int ReadLayoutInteger(const std::string& subkey, const std::string& name, int def) {
  const auto value = RegistryHive::Current().ReadValue(RegistryRoot + GridKey(subkey.c_str()), name);
  if (!value) return def;
  if (value->Kind == RegKind::String) {
    const std::string text(value->Data.begin(), value->Data.end());
    try {
      std::size_t used = 0;
      const long v = std::stol(text, &used);
      return used > 0 ? static_cast<int>(v) : def;
    } catch (...) {
      return def;
    }
  }
  return ReadRegInteger(GridKey(subkey.c_str()), name, def);
}

void WriteLayoutInteger(const std::string& subkey, const std::string& name, int value) {
  const auto old = RegistryHive::Current().ReadValue(RegistryRoot + GridKey(subkey.c_str()), name);
  if (old && old->Kind == RegKind::String)
    WriteRegString(GridKey(subkey.c_str()), name, std::to_string(value));
  else
    WriteRegInteger(GridKey(subkey.c_str()), name, value);
}

bool ReadLayoutBool(const char* subkey, const std::string& name, bool def) {
  const std::string text = ReadRegString(GridKey(subkey), name, def ? "1" : "0");
  if (text == "1" || text == "-1") return true;
  if (text == "0") return false;
  return def;
}

}  // namespace

int TMainForm::ScaleToPpi(int Value, int Ppi) {
  return static_cast<int>(std::nearbyint(static_cast<double>(Value) * Ppi / 96.0));
}

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {
  CreateComponents();
  setWindowTitle(QString::fromStdString(AppTitle));
  // The placement after the first showing maximises a window that has none stored.
  resize(1024, 700);
  FormCreate();
  // Only a window whose creation has finished is the dialogs' host.
  DialogHost = this;
}

TMainForm::~TMainForm() {
  StopScanForDestroy();
  qApp->removeEventFilter(this);
  FreeOwnedObjects();
  FormDestroy();
  if (DialogHost == this) DialogHost = nullptr;
}

void TMainForm::LoadImages() {
  ImageList16 = new TImageList(16, 16, this);
  ImageList16->setObjectName(QStringLiteral("ImageList16"));
  for (const char* name : Icons16) ImgTools::AddIconResource(16, name, *ImageList16);
  const int gear = ImageList16->Add(GearGlyph(16), GearGlyph(32));
  TagsSpeedButton->setIcon(ImageList16->Icon(gear));

  ImageList32 = new TImageList(32, 32, this);
  ImageList32->setObjectName(QStringLiteral("ImageList32"));
  for (const char* name : Icons32) ImgTools::AddIconResource(32, name, *ImageList32);

  TrayImageList = new TImageList(16, 16, this);
  TrayImageList->setObjectName(QStringLiteral("TrayImageList"));
  ImgTools::AddIconResource(16, "P_APP", *TrayImageList);
  ImgTools::AddIconResource(16, "P_PLAY", *TrayImageList);
}

void TMainForm::FormCreate() {
  // Division by zero already gives an infinity here: floating-point traps are off by default.
  ProgressBar = new QProgressBar(StatusBar);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setAccessibleName(QStringLiteral("Progress"));
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->move(0, 2);
  ProgressBar->setFixedHeight(StatusBar->height() - 4);
  connect(StatusBar, &TKVStatusBar::Resized, this, &TMainForm::StatusBarResize);

  LoadImages();

  FoldersGridModel->setHeaderData(0, Qt::Horizontal, ImageList16->Icon(6), Qt::DecorationRole);
  FoldersGridModel->setHeaderData(1, Qt::Horizontal, ImageList16->Icon(8), Qt::DecorationRole);
  FoldersGridModel->setHeaderData(2, Qt::Horizontal, style()->standardIcon(QStyle::SP_DirIcon),
                                  Qt::DecorationRole);
  for (int i = 0; i < 3; ++i)
    FoldersGridModel->setHeaderData(
        i, Qt::Horizontal, QString::fromStdString(FolderColumnHints[i]).replace('\r', '\n'), Qt::ToolTipRole);
  for (int i = 0; i < 2; ++i)
    FoldersGridModel->setHeaderData(i, Qt::Horizontal, QString::fromStdString(FolderFlagNames[i]),
                                    Qt::AccessibleTextRole);

  DisabledImages32 = ImgTools::CreateGrayImageList(*ImageList32, this);
  DisabledImages32->setObjectName(QStringLiteral("DisabledImages32"));
  const auto icon = [this](int i32, int i16 = -1) {
    QIcon ic = ImgTools::IconWithDisabled(*ImageList32, DisabledImages32, i32);
    if (i16 >= 0) ic.addPixmap(QPixmap::fromImage(ImageList16->Image(i16)));
    return ic;
  };
  ActionNewScan->setIcon(icon(3, 4));
  ActionOpenProject->setIcon(icon(4, 5));
  ActionSaveProject->setIcon(icon(5, 7));
  ActionStartScan->setIcon(icon(7));
  ActionStopScan->setIcon(icon(0));
  ActionOptions->setIcon(icon(6, 8));
  AddFolderToolButton->setIcon(icon(9));
  PauseToolButton->setIcon(icon(12));
  FilterToolButton->setIcon(icon(10));
  AutoCheckToolButton->setIcon(icon(8));
  QuickCheckToolButton->setIcon(icon(11));
  HelpToolButton->setIcon(icon(2, 0));
  MenuFileNewScan->setIcon(ImageList16->Icon(4));
  MenuFileOpenProject->setIcon(ImageList16->Icon(5));
  MenuFileSaveProject->setIcon(ImageList16->Icon(7));
  SaveProjectAs1->setIcon(ImageList16->Icon(7));
  CompareFolders1->setIcon(ImageList16->Icon(10));
  MenuFileOptions->setIcon(ImageList16->Icon(8));
  MenuHelpHelp->setIcon(ImageList16->Icon(0));
  MenuHelpGoToHomepage->setIcon(ImageList16->Icon(9));
  MenuHelpTellAFriend->setIcon(ImageList16->Icon(3));
  MenuHelpSupport->setIcon(ImageList16->Icon(1));
  MenuHelpAbout->setIcon(ImageList16->Icon(2));
  HelpFolderButton->setIcon(ImageList16->Icon(0));
  PauseTrayMenu->setIcon(ImageList16->Icon(0));

  SplitterGrip = std::make_unique<QPixmap>(QStringLiteral(":/WSPLITTER.png"));
  Splitter = std::make_unique<TWhisperSplitter>(VertSplitter, RightPanel);
  Splitter->FGripBitmap = SplitterGrip.get();
  Splitter->FGripCount = 20;
  Splitter->FRestoreOnHover = false;
  BottomPanel->installEventFilter(this);
  VertSplitter->OnCanResize = [this](TSplitter* s, int& n, bool& a) { VertSplitterCanResize(s, n, a); };
  HorzSplitter->OnCanResize = [this](TSplitter* s, int& n, bool& a) { HorzSplitterCanResize(s, n, a); };
  HorzSplitter->OnMoved = [this](TSplitter*) { FBottomPanelHeight = BottomPanel->height(); };
  ScanSplitter->OnCanResize = [this](TSplitter* s, int& n, bool& a) { ScanSplitterCanResize(s, n, a); };
  connect(FoldersPanel, &TFlipPanel::Changed, this, &TMainForm::FoldersPanelChange);

  ProgressTimer = std::make_unique<TSimpleTimer>(100, [this](TSimpleTimer*) { ProgressTimerTick(); });

  const int ppi = logicalDpiY();
  ProgressColumnFont = QFont(QStringLiteral("Verdana"));
  ProgressColumnFont.setPixelSize(8);
  if (ppi == 120) ProgressColumnFont.setPointSize(7);
  ScaleDupGrid(ppi);

  ShellIcons = std::make_unique<TImageList>(16, 16);
  IconExtensions = std::make_unique<std::vector<std::string>>();

  Settings = new TSettings();

  const QIcon appIcon(QStringLiteral(":/icons/32/P_APP.png"));
  setWindowIcon(appIcon);
  TrayIcon->setToolTip(QString::fromStdString(AppTitle));
  TrayIcon->setIcon(appIcon);

  Finder = new TDFinder();
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  QHeaderView* header = DupGrid->horizontalHeader();
  for (int i = 0; i < DupGridColumnCount; ++i)
    FColumnWidths[static_cast<std::size_t>(i)] = header->sectionSize(i);
  connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    if (width > 0 && column >= 0 && column < DupGridColumnCount)
      FColumnWidths[static_cast<std::size_t>(column)] = width;
  });
  LoadGridLayout();
  ApplyColumnVisibility();
  Project = std::make_unique<TProject>();
  ApplySettingsToControls();

  FileSearch = new TFindFile();
  setAcceptDrops(true);
  qApp->installEventFilter(this);
  StatusBarResize();
  SetupPreviewPage();
  FormCreateProjectPart();
  // Read audio properties of ".m4p" and ".m4r" files; without the library the program runs on.
  TMediaInfo::Available();
  ConnectScanControls();
  ConnectDialogCommands();
  ConnectHelpCommands();
}

void TMainForm::ApplySettingsToControls() {
  PreviewPage->ApplySettings();
  ScanSubFolders->setChecked(Settings->Recurse);
  ShowPath(MoveToFolder, Settings->MoveToFolder);
  if (Settings->AfterScan < AfterScan->count()) AfterScan->setCurrentIndex(Settings->AfterScan);
  KeepFolderStructure->setChecked(Settings->KeepFolderStructure);
  {
    const QSignalBlocker block(FilterToolButton);
    FilterToolButton->setChecked(Settings->Filter && Settings->Filter->EnableFilter);
  }
  UpdateFilterCaption();
  DeleteEmptyFolders->setVisible(true);
  DeleteEmptyFolders->setChecked(Settings->DeleteEmptyFolders);
  {
    const QSignalBlocker block(SimilaritySpinEdit);
    SimilaritySpinEdit->setEnabled(Settings->FindMode == fmAudioCompare);
    SimilaritySpinEdit->setSingleStep(0.1);
    SimilaritySpinEdit->setDecimals(1);
    // The lower limit follows the value, so a stored value below 30 is shown as it is.
    SimilaritySpinEdit->setRange(0, 100);
    SimilaritySpinEdit->setValue(Settings->Similarity);
    SimilaritySpinEdit->setMinimum(std::min(30.0, SimilaritySpinEdit->value()));
    if (Settings->FindMode < CompareMethod->count()) CompareMethod->setCurrentIndex(Settings->FindMode);
  }
  DBComboBox->setEnabled(CompareMethod->currentIndex() == 0);
  if (Settings->Similarity + 1 < 100)
    ProgressColumnLowValueBound = static_cast<int>(std::trunc(Settings->Similarity)) + 1;
  if (Settings->PerformAction < PerformActionComboBox->count())
    PerformActionComboBox->setCurrentIndex(Settings->PerformAction);
  if (Settings->AutoCheckType < AutoCheckCombo->count())
    AutoCheckCombo->setCurrentIndex(Settings->AutoCheckType);
  AutoCheckCombo->setToolTip(AutoCheckCombo->currentText());
}

void TMainForm::UpdateFilterCaption() {
  FilterToolButton->setText(FilterToolButton->isChecked() ? QStringLiteral("Filter is ON")
                                                          : QStringLiteral("Filter is OFF"));
}

// ---- grid layout

std::array<TGridColumnLayout, DupGridColumnCount> TMainForm::GridLayout() const {
  std::array<TGridColumnLayout, DupGridColumnCount> layout;
  const QHeaderView* header = DupGrid->horizontalHeader();
  for (int i = 0; i < DupGridColumnCount; ++i) {
    auto& c = layout[static_cast<std::size_t>(i)];
    c.Visible = !header->isSectionHidden(i);
    c.Sorted = header->isSortIndicatorShown() && header->sortIndicatorSection() == i;
    c.Ascending = !c.Sorted || header->sortIndicatorOrder() == Qt::AscendingOrder;
    c.Position = header->visualIndex(i);
    c.Width = DupGrid->LayoutWidth(
        i, c.Visible ? header->sectionSize(i) : FColumnWidths[static_cast<std::size_t>(i)]);
  }
  return layout;
}

void TMainForm::LoadGridLayout() {
  QHeaderView* header = DupGrid->horizontalHeader();
  std::array<int, DupGridColumnCount> positions{};
  std::array<bool, DupGridColumnCount> seen{};
  bool positionsValid = true;
  for (int i = 0; i < DupGridColumnCount; ++i) {
    const std::string name = ColumnName(i);
    const int width = ReadLayoutInteger("Columns Sizes", name, header->sectionSize(i));
    if (width > 0 && width <= 10000) header->resizeSection(i, width);
    header->setSectionHidden(i, !ReadLayoutBool("Visible Columns", name, true));
    if (ReadLayoutBool("Sorted", name, false)) {
      const bool ascending = ReadRegString(GridKey("Columns Sort Kind"), name, "Ascending") == "Ascending";
      header->setSortIndicatorShown(true);
      header->setSortIndicator(i, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
      DupGridModel->SetSortedColumn(i);  // painted darker from the start, not only after a sort
    }
    const int pos = ReadLayoutInteger("Positions", name, DefaultColumnPosition(i));
    positions[static_cast<std::size_t>(i)] = pos;
    if (pos < 0 || pos >= DupGridColumnCount || seen[static_cast<std::size_t>(pos)])
      positionsValid = false;
    else
      seen[static_cast<std::size_t>(pos)] = true;
  }
  // Positions that do not name every column once are damaged: the columns keep their order.
  if (!positionsValid) return;
  for (int target = 0; target < DupGridColumnCount; ++target)
    for (int i = 0; i < DupGridColumnCount; ++i)
      if (positions[static_cast<std::size_t>(i)] == target)
        header->moveSection(header->visualIndex(i), target);
}

void TMainForm::SaveGridLayout() {
  const auto layout = GridLayout();
  WriteRegInteger(GridKey("Common"), "ColumnsCount", DupGridColumnCount);
  for (int i = 0; i < DupGridColumnCount; ++i) {
    const auto& c = layout[static_cast<std::size_t>(i)];
    const std::string name = ColumnName(i);
    WriteRegString(GridKey("Columns Sort Kind"), name, c.Ascending ? "Ascending" : "Descending");
    WriteRegString(GridKey("Visible Columns"), name, c.Visible ? "1" : "0");
    WriteRegString(GridKey("Sorted"), name, c.Sorted ? "1" : "0");
    WriteLayoutInteger("Positions", name, c.Position);
    WriteLayoutInteger("Columns Sizes", name, c.Width);
  }
}

// ---- showing, placement, closing

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
}

void TMainForm::FormShow() {
  // Only the first showing restores the stored placement; coming back from the tray keeps where it was.
  if (FShownOnce) return;
  FShownOnce = true;
  QMetaObject::invokeMethod(this, &TMainForm::WMAfterShow, Qt::QueuedConnection);
}

void TMainForm::WMAfterShow() {
  // A damaged placement value is reported; the window keeps its first placement.
  Guarded(this, [this] {
    QtPlacementForm form(this, "MainForm");
    LoadFormPlacement(form, RegistryRoot + "MainForm");
  });
  if (!IsOnAnyScreen(this)) CenterFormOnWorkArea(this);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TMainForm::FormClose() {
  if (Tag != 0) return;
  Tag = 1;
  // Each step in its own guard: one that fails is shown, and the others still run.
  Guarded(this, [this] { SaveGridLayout(); });
  Guarded(this, [] { AudioFree(); });
  Guarded(this, [this] {
    QtPlacementForm form(this, "MainForm");
    SaveFormPlacement(form, RegistryRoot + "MainForm");
  });
  Guarded(this, [] {
    if (Settings) Settings->Save();
  });
  Guarded(this, [this] { FreeOwnedObjects(); });
}

void TMainForm::FreeOwnedObjects() {
  // Each reference is cleared before its object goes, so nothing later reaches a freed object.
  if (TSettings* s = Settings) {
    Settings = nullptr;
    delete s;
  }
  // The grid's rows refer to the engine's records: they go first.
  if (DupGridModel) ClearDupGrid();
  if (TDFinder* f = Finder) {
    Finder = nullptr;
    delete f;
  }
  FreeCache();
  Project.reset();
  FreeRecentProjects();
  IconExtensions.reset();
  ShellIcons.reset();
  ProgressTimer.reset();
  if (TFindFile* f = FileSearch) {
    FileSearch = nullptr;
    delete f;
  }
}

void TMainForm::FormDestroy() {
  Splitter.reset();
  SplitterGrip.reset();
}

// ---- keys, tray, layout handlers

namespace {

// A control that takes typed text: there a letter is a character, not one of the window's keys.
bool TakesText(const QWidget* Control) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(Control)) return !edit->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(Control)) return !spin->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(Control)) return combo->isEditable();
  if (const auto* text = qobject_cast<const QTextEdit*>(Control)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(Control)) return !plain->isReadOnly();
  // A letter on an editable cell of a list that edits on any key opens the cell's editor with it.
  if (const auto* view = qobject_cast<const QAbstractItemView*>(Control))
    return view->editTriggers().testFlag(QAbstractItemView::AnyKeyPressed) &&
           view->currentIndex().flags().testFlag(Qt::ItemIsEditable);
  return false;
}

}  // namespace

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == BottomPanel && event->type() == QEvent::Resize) BottomPanelResize();
  // The window sees every key before the focused control; the key goes on unchanged. A key
  // travels up from the focused control through its parents, so only its first stop counts.
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  const auto* key = static_cast<QKeyEvent*>(event);
  // Character keys only: with Ctrl, Alt or Meta a key is a command, not a character.
  const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (watched == first && first && first->window() == this && !command) {
    if (key->key() == Qt::Key_Escape)
      FormKeyPress(QChar(27));
    else if (key->text().size() == 1 && !TakesText(first))
      FormKeyPress(key->text().at(0));
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormKeyPress(QChar Key) {
  if (Key == QChar(27))
    ActionStopScan->trigger();
  else if (Key == QLatin1Char('u') || Key == QLatin1Char('U'))
    UncheckSelectedGroup();
}

bool TMainForm::MinimizeGoesToTray() const {
  // Without a notification area a hidden window could never be brought back.
  return Settings && Settings->MinimizeToTray && QSystemTrayIcon::isSystemTrayAvailable();
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A box that closed while the control it came from went off gives the window back without a focus.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    QTimer::singleShot(0, this, [this] {
      if (FFocusHolds == 0) SettleFocus();
    });
  // Off the active window, the focus is only noted: nobody is told until the window is active again.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && FFocusAfterBox &&
      FFocusAfterBox->isEnabled())
    FFocusAfterBox->setFocus(Qt::OtherFocusReason);
  if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized)) return;
  if (!MinimizeGoesToTray()) return;
  QTimer::singleShot(0, this, [this] {
    TrayIcon->setVisible(true);
    hide();
    const QString name = QString::fromStdString(ProgramName);
    TrayIcon->showMessage(
        name, name + QStringLiteral(" is still running\nClick on its icon in the system tray to restore."));
  });
}

void TMainForm::TrayIconDblClick() {
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  TrayIcon->setVisible(false);
  raise();
  activateWindow();
}

void TMainForm::menuTrayExitClick() {
  TrayIconDblClick();
  close();
}

void TMainForm::MenuFileExitClick() { close(); }

void TMainForm::StatusBarResize() {
  if (StatusBar->PanelCount() < 2) return;
  StatusBar->SetPanelWidth(0, StatusBar->width() - StatusBar->Panel(1).Width);
  ProgressBar->move(
      StatusBar->Panel(0).Width + StatusBar->fontMetrics().horizontalAdvance(StatusBar->Panel(1).Text) + 10,
      2);
  ProgressBar->setFixedWidth(StatusBar->Panel(1).Width - 76);
}

void TMainForm::BottomPanelResize() {
  // The pages' layouts share the width. When the width changes the panel takes the height it was
  // given, or more when its captions need more at that width (a wrapped label takes more lines on a
  // narrow window); a drag of the splitter alone is left as it is.
  if (BottomPanel->width() == FBottomPanelWidth) return;
  FBottomPanelWidth = BottomPanel->width();
  QLayout* layout = BottomPanel->layout();
  const int need = layout->hasHeightForWidth() ? layout->totalHeightForWidth(BottomPanel->width())
                                               : layout->totalMinimumSize().height();
  const int height = std::max(FBottomPanelHeight, need);
  if (BottomPanel->height() != height) BottomPanel->setFixedHeight(height);
}

void TMainForm::FoldersPanelChange() {
  const QSignalBlocker block(ScanPanel);
  ScanPanel->SetExpanded(!ScanPanel->Expanded());
}

void TMainForm::VertSplitterCanResize(TSplitter*, int& NewSize, bool& Accept) {
  const int current = VertSplitter->ControlSize();
  Accept =
      (NewSize < current && current >= 280) || (NewSize > current && NewSize < frameGeometry().width() - 660);
}

void TMainForm::HorzSplitterCanResize(TSplitter*, int& NewSize, bool& Accept) {
  const int current = HorzSplitter->ControlSize();
  Accept = (NewSize < current && current >= 176) ||
           (NewSize > current && NewSize < frameGeometry().height() - 300);
}

void TMainForm::ScanSplitterCanResize(TSplitter*, int& NewSize, bool& Accept) {
  const int current = ScanSplitter->ControlSize();
  Accept = (NewSize < current && current > 264) || (NewSize > current && RightTopPanel->height() >= 260);
}
