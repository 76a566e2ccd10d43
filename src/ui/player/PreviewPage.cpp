// The preview page's controls, the player and the tag list.
#include "ui/player/PreviewPage.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <utility>

#include "engine/base/Desktop.h"
#include "engine/results/DImage.h"
#include "engine/results/FileActions.h"
#include "engine/scan/CreateAudioStream.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/Prompts.h"
#include "platform/TagsLibrary.h"
#include "ui/player/PreviewBinding.h"
#include "ui/player/PreviewPlayer.h"
#include "ui/player/TagList.h"
#include "ui/widgets/HandlerGuards.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/RowTableView.h"

namespace {

// Shown when the file cannot be opened, both on Play and by ShowFile's trial open of a newly
// selected file.
const QString CannotOpenText =
    QStringLiteral("Cannot play file. Either the file is corrupt or the decoder library not found.");
// Shown when the stream opened but playback could not start.
const QString CannotStartText = QStringLiteral("Cannot play file. The sound output cannot be started.");

QString Text(const std::string& Utf8) {
  return QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size()));
}

// Keeps what follows the last '/'; a path with no '/' gives npos + 1, which wraps to 0 and keeps
// the whole string. "/music/a.mp3" gives "a.mp3".
QString NameText(const std::string& Path) { return Text(Path.substr(Path.find_last_of('/') + 1)); }

// Caption followed by the player's time format of Seconds.
QString TimeText(const char* Caption, int Seconds) {
  return QString::fromLatin1(Caption) + Text(TPreviewPlayer::TimeText(Seconds));
}

// A click anywhere on the position bar puts the handle there and starts a drag.
class TJumpSliderStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                QStyleHintReturn* Return) const override {
    // A left click sets the handle at the clicked point, not one page step toward it.
    if (Hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(Hint, Option, Widget, Return);
  }
};

}  // namespace

// Builds the controls and the objects behind them but connects nothing: Setup does that. The
// player buttons start disabled until a file is selected.
TPreviewPage::TPreviewPage(const TTagActions& Actions, QWidget* Parent) : QWidget(Parent), FActions(Actions) {
  setObjectName(QStringLiteral("PreviewTabSheet"));
  auto* prow = new QHBoxLayout(this);
  prow->setContentsMargins(4, 4, 4, 4);
  auto* player = Named(new QWidget(this), "PlayerPanel");
  auto* pg = new QGridLayout(player);
  pg->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  // Each player button is made disabled and goes into the button row in call order.
  const auto playerButton = [player, buttons](const char* name, const QString& caption) {
    auto* b = Named(new QToolButton(player), name);
    b->setText(caption);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setEnabled(false);
    buttons->addWidget(b);
    return b;
  };
  PlayButton = playerButton("PlayButton", QStringLiteral("Play"));
  PauseButton = playerButton("PauseButton", QStringLiteral("Pause"));
  StopButton = playerButton("StopButton", QStringLiteral("Stop"));
  RewindButton = playerButton("RewindButton", QStringLiteral("Rewind"));
  ForwardButton = playerButton("ForwardButton", QStringLiteral("Forward"));
  buttons->addStretch();
  PlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  PauseButton->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
  StopButton->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  RewindButton->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
  ForwardButton->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
  PosTrackBar = Named(new QSlider(Qt::Horizontal, player), "PosTrackBar");
  // The value is in seconds; PreviewPlay replaces this range's top with the track's total.
  PosTrackBar->setRange(0, 100);
  PosTrackBar->setTickInterval(10);
  PosTrackBar->setTickPosition(QSlider::TicksBelow);
  PosLabel = Named(new QLabel(QStringLiteral("Position:"), player), "PosLabel");
  TotalLabel = Named(new QLabel(QStringLiteral("Total Time:"), player), "TotalLabel");
  TotalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ContPlayback = Named(new QCheckBox(QStringLiteral("Continue playback from the same position"), player),
                       "ContPlayback");
  VolTrackBar = Named(new QSlider(Qt::Vertical, player), "VolTrackBar");
  VolTrackBar->setRange(0, 100);
  VolTrackBar->setInvertedAppearance(true);  // 0 at the top is full volume
  VolTrackBar->setTickPosition(QSlider::TicksBothSides);
  VolTrackBar->setTickInterval(10);
  Label4 = Named(new QLabel(QStringLiteral("Volume"), player), "Label4");
  pg->addLayout(buttons, 0, 0, 1, 2);
  pg->addWidget(PosTrackBar, 1, 0, 1, 2);
  pg->addWidget(PosLabel, 2, 0);
  pg->addWidget(TotalLabel, 2, 1);
  pg->addWidget(ContPlayback, 3, 0, 1, 2);
  pg->addWidget(VolTrackBar, 0, 2, 4, 1);
  pg->addWidget(Label4, 4, 2);
  pg->setRowStretch(4, 1);

  TagsGroupBox = Named(new QGroupBox(QStringLiteral(" Tags "), this), "TagsGroupBox");
  auto* tg = new QGridLayout(TagsGroupBox);
  TagsGrid = Named(new TRowTableView(TagsGroupBox), "TagsGrid");
  // Column 0 holds the tag name and column 1 its value.
  TagsGridModel = Named(new QStandardItemModel(0, 2, TagsGrid), "TagsGridModel");
  TagsGrid->setModel(TagsGridModel);
  // The header is hidden, but a screen reader names the columns by it.
  TagsGridModel->setHorizontalHeaderLabels({QStringLiteral("Tag"), QStringLiteral("Value")});
  TagsGrid->horizontalHeader()->hide();
  TagsGrid->verticalHeader()->hide();
  TagsGrid->verticalHeader()->setDefaultSectionSize(18);
  TagsGrid->horizontalHeader()->setStretchLastSection(true);
  // The same 90 px is the floor FitTagNames keeps.
  TagsGrid->setColumnWidth(0, 90);
  CopyTagsButton = Named(new QPushButton(TagsGroupBox), "CopyTagsButton");
  PasteTagsButton = Named(new QPushButton(TagsGroupBox), "PasteTagsButton");
  SaveTagsButton = Named(new QPushButton(TagsGroupBox), "SaveTagsButton");
  // Buttons show their actions' captions and follow their enabled state.
  const auto bind = [](QPushButton* b, QAction* a) {
    b->setText(a->text());
    b->setEnabled(a->isEnabled());
    QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
    // changed fires for both text and enabled changes, so the button tracks the action's caption
    // and state.
    QObject::connect(a, &QAction::changed, b, [b, a] {
      b->setText(a->text());
      b->setEnabled(a->isEnabled());
    });
  };
  bind(CopyTagsButton, FActions.Copy);
  bind(PasteTagsButton, FActions.Paste);
  bind(SaveTagsButton, FActions.Save);
  tg->addWidget(TagsGrid, 0, 0, 1, 3);
  tg->addWidget(CopyTagsButton, 1, 0);
  tg->addWidget(PasteTagsButton, 1, 1);
  tg->addWidget(SaveTagsButton, 1, 2);
  prow->addWidget(player, 1);
  prow->addWidget(TagsGroupBox, 1);

  TagClipboard = std::make_unique<std::map<std::string, std::string>>();
  Preview = std::make_unique<TPreviewPlayer>();
  TagReader = std::make_unique<TTags>();
  // Every connection Setup makes has Binding as its context, so freeing Binding cuts them all.
  Binding = std::make_unique<TPreviewBinding>();
}

TPreviewPage::~TPreviewPage() = default;

// A stored volume outside 0..100 leaves the slider as it is. The tag list is reset to seven named
// rows with empty values.
void TPreviewPage::ApplySettings() {
  if (Settings->Volume >= 0 && Settings->Volume <= 100) VolTrackBar->setValue(Settings->Volume);
  ContPlayback->setChecked(Settings->ContPlayback);
  TagsGridModel->setRowCount(0);
  for (const char* label : {"Artist", "Album", "Year", "Genre", "Title", "Track", "Comment"})
    TagsGridModel->appendRow({new QStandardItem(QString::fromLatin1(label)), new QStandardItem});
}

// FStatusBar is used without a check from here on, so StatusBar must not be null. Only the rows
// already present get read-only names, so ApplySettings' rows must exist before this runs.
void TPreviewPage::Setup(TKVStatusBar* StatusBar) {
  FStatusBar = StatusBar;
  TPreviewBinding* b = Binding.get();
  PositionTimer = new QTimer(this);
  PositionTimer->setObjectName(QStringLiteral("PositionTimer"));
  PositionTimer->setInterval(500);
  connect(PositionTimer, &QTimer::timeout, b, Slot(this, &TPreviewPage::PositionTimerTimer));
  connect(PlayButton, &QToolButton::clicked, b, Slot(this, &TPreviewPage::PlayButtonClick));
  connect(PauseButton, &QToolButton::clicked, b, Slot(this, &TPreviewPage::PauseButtonClick));
  connect(StopButton, &QToolButton::clicked, b, Slot(this, &TPreviewPage::StopButtonClick));
  connect(RewindButton, &QToolButton::clicked, b, Slot(this, &TPreviewPage::RewindButtonClick));
  connect(ForwardButton, &QToolButton::clicked, b, Slot(this, &TPreviewPage::ForwardButtonClick));
  connect(ContPlayback, &QCheckBox::clicked, b, Slot(this, &TPreviewPage::ContPlaybackClick));
  connect(VolTrackBar, &QSlider::valueChanged, b, Slot(this, &TPreviewPage::VolTrackBarChange));

  // Parented to the slider, the style is freed with it.
  auto* style = new TJumpSliderStyle;
  style->setParent(PosTrackBar);
  PosTrackBar->setStyle(style);
  // The bar stays disabled until PreviewPlay has a track to seek in.
  PosTrackBar->setEnabled(false);
  connect(PosTrackBar, &QSlider::sliderPressed, b, Slot(this, &TPreviewPage::PosTrackBarMouseDown));
  connect(PosTrackBar, &QSlider::sliderReleased, b, Slot(this, &TPreviewPage::PosTrackBarMouseUp));
  connect(PosTrackBar, &QSlider::sliderMoved, b, Slot(this, &TPreviewPage::PosTrackBarMouseMove));
  // Keys and the wheel move the bar without a drag: they seek at once.
  connect(PosTrackBar, &QSlider::actionTriggered, b, [this](int Action) {
    // Drags come as SliderMove and seek on release, so they are skipped here; when this signal
    // arrives sliderPosition already holds the key's or wheel's new place.
    if (Action == QAbstractSlider::SliderMove || PositionDragging || !Preview->Stream()) return;
    Guarded(window(), [this] { Preview->SeekSeconds(PosTrackBar->sliderPosition()); });
  });
  PosTrackBar->setAccessibleName(QStringLiteral("Position"));
  VolTrackBar->setAccessibleName(QStringLiteral("Volume"));
  TagsGrid->setAccessibleName(QStringLiteral("Tags"));

  connect(FActions.Copy, &QAction::triggered, b, Slot(this, &TPreviewPage::ActionCopyTagsExecute));
  connect(FActions.Paste, &QAction::triggered, b, Slot(this, &TPreviewPage::ActionPasteTagsExecute));
  connect(FActions.Save, &QAction::triggered, b, Slot(this, &TPreviewPage::ActionSaveTagsExecute));
  connect(TagsGrid->itemDelegate(), &QAbstractItemDelegate::commitData, b,
          Slot(this, &TPreviewPage::TagsGridAfterEdit));
  for (int row = 0; row < TagsGridModel->rowCount(); ++row)
    if (QStandardItem* name = TagsGridModel->item(row, 0)) name->setEditable(false);
  // Nothing is saved until a paste or an edit enables Save.
  FActions.Save->setEnabled(false);
}

// ---- the player

void TPreviewPage::ShowPlayerButtons(bool Playing) {
  // Play is left out: PreviewPlay and PreviewStop set it on their own.
  for (QToolButton* b : {StopButton, PauseButton, RewindButton, ForwardButton}) b->setEnabled(Playing);
  // Resets the caption that a pause changed to "Resume".
  PauseButton->setText(QStringLiteral("Pause"));
}

// The timer stops before the stream is released, so no tick reads a freed stream; the drag flag is
// cleared so the next track's position shows.
void TPreviewPage::PreviewStop() {
  PositionTimer->stop();
  PosTrackBar->setEnabled(false);
  Preview->Release();
  PositionDragging = false;
  PosTrackBar->setValue(0);
  FStatusBar->SetPanelText(0, {});
  PlayButton->setEnabled(HasSelection());
  ShowPlayerButtons(false);
  TotalLabel->clear();
  PosLabel->clear();
}

void TPreviewPage::PreviewPlay(TDImage* Image) {
  // A null image is taken as a request to stop.
  if (!Image) return PreviewStop();
  const auto start = Preview->Play(Image->GetFullName(), ContPlayback->isChecked(), VolTrackBar->value());
  // Any failed start leaves no stream, so PreviewStop resets the controls before the cause is
  // shown.
  if (start != TPreviewPlayer::TStart::Playing) {
    // Nothing plays now, and the controls say so.
    PreviewStop();
    FStatusBar->SetPanelText(0,
                             start == TPreviewPlayer::TStart::CannotOpen ? CannotOpenText : CannotStartText);
    return;
  }
  FStatusBar->SetPanelText(0, QStringLiteral("Playing: ") + Text(Image->Name));
  PlayButton->setEnabled(false);
  ShowPlayerButtons(true);
  const int total = Preview->TotalSeconds();
  PosTrackBar->setMaximum(total);
  // One tick per fiftieth of the track: 200 s gives one every 4 s, while a track under 50 s gives
  // 0, which leaves the spacing to the slider.
  PosTrackBar->setTickInterval(total / 50);
  PosTrackBar->setValue(0);
  TotalLabel->setText(TimeText("Total Time: ", total));
  PositionTimer->start();
  PosTrackBar->setEnabled(true);
  // Fills the position at once instead of waiting the first 500 ms.
  PositionTimerTimer();
}

void TPreviewPage::PreviewPauseOrResume() {
  switch (Preview->PauseOrResume()) {
    case TPreviewPlayer::TToggle::Paused:
      // The timer rests while paused, so the bar and position label hold still.
      PositionTimer->stop();
      FStatusBar->SetPanelText(0, QStringLiteral("Paused..."));
      PauseButton->setText(QStringLiteral("Resume"));
      break;
    case TPreviewPlayer::TToggle::Resumed:
      FStatusBar->SetPanelText(0, QStringLiteral("Playing: ") + NameText(Preview->FileName()));
      PauseButton->setText(QStringLiteral("Pause"));
      PositionTimer->start();
      break;
    case TPreviewPlayer::TToggle::None:
      break;
  }
}

// The codes are 1 play Image, 2 stop, 3 pause or resume, 4 back and 5 forward; only play uses
// Image, and any other code does nothing.
void TPreviewPage::PreviewControl(TDImage* Image, int Action) {
  switch (Action) {
    case 1:
      return PreviewPlay(Image);
    case 2:
      return PreviewStop();
    case 3:
      return PreviewPauseOrResume();
    case 4:
      return Preview->Back();
    case 5:
      return Preview->Forward();
    default:
      return;
  }
}

// Stops only when the stream playing is that very path.
void TPreviewPage::StopPreviewOf(const std::string& Path) {
  if (Preview->Stream() && Preview->FileName() == Path) PreviewControl(nullptr, 2);
}

void TPreviewPage::PlayButtonClick() { PlayCurrentRow(); }

void TPreviewPage::PauseButtonClick() { PreviewControl(nullptr, 3); }
void TPreviewPage::StopButtonClick() { PreviewControl(nullptr, 2); }
void TPreviewPage::RewindButtonClick() { PreviewControl(nullptr, 4); }
void TPreviewPage::ForwardButtonClick() { PreviewControl(nullptr, 5); }

void TPreviewPage::PositionTimerTimer() {
  // Skipped during a drag, so the timer does not pull the handle back from the user.
  if (!Preview->Stream() || PositionDragging) return;
  PosTrackBar->setValue(Preview->PositionSeconds());
  PosLabel->setText(TimeText("Position: ", PosTrackBar->value()));
  const std::uint32_t state = Preview->State();
  // A stream that stopped or stalled by itself, as at the end of the track, is stopped here to
  // reset the controls.
  if (state == AUDIO_ACTIVE_STOPPED || state == AUDIO_ACTIVE_STALLED) PreviewControl(nullptr, 2);
}

void TPreviewPage::ContPlaybackClick() {
  // Settings may be null; then only the box changes.
  if (Settings) Settings->ContPlayback = ContPlayback->isChecked();
}

void TPreviewPage::VolTrackBarChange() {
  Preview->SetVolume(VolTrackBar->value());
  if (Settings) Settings->Volume = VolTrackBar->value();
}

void TPreviewPage::PosTrackBarMouseDown() { PositionDragging = true; }

// Seeks to the released place, then lets the timer move the bar again.
void TPreviewPage::PosTrackBarMouseUp() {
  if (Preview->Stream()) Preview->SeekSeconds(PosTrackBar->value());
  PositionDragging = false;
}

// The handle's place: during a drag the bar's value follows it only after this.
void TPreviewPage::PosTrackBarMouseMove() {
  PosLabel->setText(TimeText("Position: ", PosTrackBar->sliderPosition()));
}

// ---- the tag list

void TPreviewPage::UpdateTagActions(bool HoldsFile) {
  // Copy and Paste follow whether a file is shown; Save is enabled separately, by a paste or an
  // edit.
  FActions.Copy->setEnabled(HoldsFile);
  FActions.Paste->setEnabled(HoldsFile);
}

// Long names ("TRACKNUMBER", "REPLAYGAIN_TRACK_GAIN") are read whole; short ones keep the usual width.
void TPreviewPage::FitTagNames() {
  TagsGrid->resizeColumnToContents(0);
  // After fitting to the longest name, the column never goes below 90 px.
  if (TagsGrid->columnWidth(0) < 90) TagsGrid->setColumnWidth(0, 90);
}

void TPreviewPage::ListFileTags(const std::string& Path) {
  // TagsFound is false when the file cannot be read or holds no tags, and Copy then does nothing.
  TagsFound = TagReader->LoadFromFile(Path) && TagReader->Count() > 0;
  if (TagsFound) {
    FillTagRows(*TagsGridModel, TagReader->List());
    FitTagNames();
  } else {
    ClearTagValues();
  }
}

void TPreviewPage::ClearTagValues() { ClearTagRowValues(*TagsGridModel); }

// Runs on each selection change. A different file while one plays starts that file when
// ContPlayback is ticked and stops playback otherwise. When nothing plays afterwards, a trial open
// reports an unplayable file at once; the tags are listed last.
void TPreviewPage::ShowFile(TDImage* File) {
  UpdateTagActions(File != nullptr);
  FActions.Save->setEnabled(false);
  // Play follows the selection while nothing plays.
  if (!Preview->Stream()) PlayButton->setEnabled(File != nullptr);
  if (!File) return;
  const std::string path = File->GetFullName();
  // Selecting the file that is already playing leaves the player and its tag list untouched.
  if (Preview->Active() && Preview->FileName() == path) return;
  ClearTagValues();
  if (Preview->Stream())
    PreviewControl(ContPlayback->isChecked() ? File : nullptr, ContPlayback->isChecked() ? 1 : 2);
  if (!Preview->Stream()) {
    // The trial stream is only a check and is freed at once.
    const AudioHandle check = CreateAudioStream(path, AUDIO_UNICODE);
    if (check)
      AudioStreamFree(check);
    else
      FStatusBar->SetPanelText(0, CannotOpenText);
  }
  ListFileTags(path);
}

void TPreviewPage::ActionCopyTagsExecute() {
  if (!TagsFound) return;
  *TagClipboard = TagClipboardOf(TagRows(*TagsGridModel));
}

// An empty clipboard empties the list.
void TPreviewPage::ActionPasteTagsExecute() {
  std::vector<TTags::TTag> rows;
  // The map yields names in sorted order, one row per stored tag.
  for (const auto& [name, value] : *TagClipboard) rows.push_back({name, value});
  FillTagRows(*TagsGridModel, rows);
  TagsGridModel->sort(0);
  FitTagNames();
  // Save needs a current file to write to.
  FActions.Save->setEnabled(CurrentFile() != nullptr);
}

void TPreviewPage::TagsGridAfterEdit() { FActions.Save->setEnabled(CurrentFile() != nullptr); }

void TPreviewPage::ActionSaveTagsExecute() {
  TDImage* image = CurrentFile();
  if (!image) return;
  const std::string path = image->GetFullName();
  // Tags go only into the file that was listed: not into another one that took its name, nor into
  // one changed since, whose record would then take a file that is no duplicate.
  TTagSave save;
  // Called with the file's fresh status while saving, so a change made during the save also stops
  // it.
  save.Check = [image](const struct statx& Now) { return ListedFileChange(*image, Now); };
  // Checked before anything is written; a non-empty text means the listed file changed.
  std::string error = ListedFileChange(*image);
  if (error.empty()) {
    // The file is replaced when its tags are written: its preview stops first.
    StopPreviewOf(path);
    // A failed save leaves its reason in save.Error.
    if (!SaveTagsToFile(path, TagRows(*TagsGridModel), save)) error = save.Error;
  }
  if (!error.empty()) {
    FStatusBar->SetPanelText(0, QStringLiteral("Tags not saved: ") + Text(image->Name));
    ShowErrorBox("Cannot save the tags of \"" + image->GetDisplayFullName() + "\".\r\n\r\n" + error,
                 window());
    return;
  }
  // The file was written anew: its record takes its new size, identity and time.
  RelistFile(*image, save.Written);
  // The relisting reads back what was written, and with nothing changed since, Save goes off.
  FActions.Save->setEnabled(false);
  FStatusBar->SetPanelText(0, QStringLiteral("Tags saved: ") + Text(image->Name));
  ListFileTags(path);
  if (!save.LeftOut.empty()) {
    std::string names;
    // One left-out tag name per line, each after a CR LF.
    for (const std::string& name : save.LeftOut) names += "\r\n" + name;
    CurrentPrompts().Information("Save File",
                                 "The tags of \"" + image->GetDisplayFullName() +
                                     "\" were saved, except these, which its tag format cannot hold:\r\n" +
                                     names,
                                 window());
  }
}
