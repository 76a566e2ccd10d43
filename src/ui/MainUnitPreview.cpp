// The preview player and the tag list.
#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <exception>

#include "engine/base/Desktop.h"
#include "engine/results/DImage.h"
#include "engine/results/FileActions.h"
#include "engine/scan/CreateAudioStream.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/Prompts.h"
#include "platform/TagsLibrary.h"
#include "ui/MainUnit.h"
#include "ui/player/PreviewBinding.h"
#include "ui/player/PreviewPlayer.h"
#include "ui/player/TagList.h"
#include "ui/widgets/KVStatusBar.h"

namespace {

const QString CannotOpenText =
    QStringLiteral("Cannot play file. Either the file is corrupt or the decoder library not found.");
const QString CannotStartText = QStringLiteral("Cannot play file. The sound output cannot be started.");

QString Text(const std::string& Utf8) {
  return QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size()));
}

QString NameText(const std::string& Path) { return Text(Path.substr(Path.find_last_of('/') + 1)); }

QString TimeText(const char* Caption, int Seconds) {
  return QString::fromLatin1(Caption) + Text(TPreviewPlayer::TimeText(Seconds));
}

template <typename F>
void Guarded(TMainForm* Form, F&& Work) {
  try {
    Work();
  } catch (const std::exception& e) {
    ShowErrorBox(e.what(), Form);
  } catch (...) {
    ShowErrorBox("Unexpected error in the preview.", Form);
  }
}

// A handler as a slot that no exception leaves.
auto Slot(TMainForm* Form, void (TMainForm::*Handler)()) {
  return [Form, Handler] { Guarded(Form, [&] { (Form->*Handler)(); }); };
}

// A click anywhere on the position bar puts the handle there and starts a drag.
class TJumpSliderStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                QStyleHintReturn* Return) const override {
    if (Hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(Hint, Option, Widget, Return);
  }
};

TDImage* CurrentImage(const TMainForm& Form) {
  const int row = Form.DupGrid->currentIndex().row();
  return row >= 0 ? Form.DupGridImage(row) : nullptr;
}

void UpdateTagActions(TMainForm& Form, bool HoldsFile) {
  Form.ActionCopyTags->setEnabled(HoldsFile);
  Form.ActionPasteTags->setEnabled(HoldsFile);
}

// Long names ("TRACKNUMBER", "REPLAYGAIN_TRACK_GAIN") are read whole; short ones keep the usual width.
void FitTagNames(TMainForm& Form) {
  Form.TagsGrid->resizeColumnToContents(0);
  if (Form.TagsGrid->columnWidth(0) < 90) Form.TagsGrid->setColumnWidth(0, 90);
}

void ListFileTags(TMainForm& Form, const std::string& Path) {
  Form.TagsFound = Form.TagReader->LoadFromFile(Path) && Form.TagReader->Count() > 0;
  if (Form.TagsFound) {
    FillTagRows(*Form.TagsGridModel, Form.TagReader->List());
    FitTagNames(Form);
  } else {
    Form.ClearTagValues();
  }
}

void ShowPlayerButtons(TMainForm& Form, bool Playing) {
  for (QToolButton* b : {Form.StopButton, Form.PauseButton, Form.RewindButton, Form.ForwardButton})
    b->setEnabled(Playing);
  Form.PauseButton->setText(QStringLiteral("Pause"));
}

void PreviewStop(TMainForm& Form) {
  Form.PositionTimer->stop();
  Form.PosTrackBar->setEnabled(false);
  Form.Preview->Release();
  Form.PositionDragging = false;
  Form.PosTrackBar->setValue(0);
  Form.StatusBar->SetPanelText(0, {});
  const QItemSelectionModel* selection = Form.DupGrid->selectionModel();
  Form.PlayButton->setEnabled(selection && selection->hasSelection());
  ShowPlayerButtons(Form, false);
  Form.TotalLabel->clear();
  Form.PosLabel->clear();
}

void PreviewPlay(TMainForm& Form, TDImage* Image) {
  if (!Image) return PreviewStop(Form);
  const auto start =
      Form.Preview->Play(Image->GetFullName(), Form.ContPlayback->isChecked(), Form.VolTrackBar->value());
  if (start != TPreviewPlayer::TStart::Playing) {
    // Nothing plays now, and the controls say so.
    PreviewStop(Form);
    Form.StatusBar->SetPanelText(
        0, start == TPreviewPlayer::TStart::CannotOpen ? CannotOpenText : CannotStartText);
    return;
  }
  Form.StatusBar->SetPanelText(0, QStringLiteral("Playing: ") + Text(Image->Name));
  Form.PlayButton->setEnabled(false);
  ShowPlayerButtons(Form, true);
  const int total = Form.Preview->TotalSeconds();
  Form.PosTrackBar->setMaximum(total);
  Form.PosTrackBar->setTickInterval(total / 50);
  Form.PosTrackBar->setValue(0);
  Form.TotalLabel->setText(TimeText("Total Time: ", total));
  Form.PositionTimer->start();
  Form.PosTrackBar->setEnabled(true);
  Form.PositionTimerTimer();
}

void PreviewPauseOrResume(TMainForm& Form) {
  switch (Form.Preview->PauseOrResume()) {
    case TPreviewPlayer::TToggle::Paused:
      Form.PositionTimer->stop();
      Form.StatusBar->SetPanelText(0, QStringLiteral("Paused..."));
      Form.PauseButton->setText(QStringLiteral("Resume"));
      break;
    case TPreviewPlayer::TToggle::Resumed:
      Form.StatusBar->SetPanelText(0, QStringLiteral("Playing: ") + NameText(Form.Preview->FileName()));
      Form.PauseButton->setText(QStringLiteral("Pause"));
      Form.PositionTimer->start();
      break;
    case TPreviewPlayer::TToggle::None:
      break;
  }
}

// Follows the grid's current row through whichever selection model the grid has now.
void ConnectGridRows(TMainForm& Form) {
  TPreviewBinding& binding = *Form.PreviewBinding;
  QItemSelectionModel* selection = Form.DupGrid->selectionModel();
  if (binding.Selection == selection) return;
  QObject::disconnect(binding.SelectionChanged);
  binding.Selection = selection;
  if (!selection) return;
  binding.SelectionChanged = QObject::connect(
      selection, &QItemSelectionModel::currentRowChanged, &binding,
      [&Form](const QModelIndex& Now) { Guarded(&Form, [&] { Form.DupGridSelectCell(Now.row()); }); });
  Form.DupGridSelectCell(selection->currentIndex().row());
}

}  // namespace

void TMainForm::SetupPreviewPage() {
  Preview = std::make_unique<TPreviewPlayer>();
  TagReader = std::make_unique<TTags>();
  PreviewBinding = std::make_unique<TPreviewBinding>();
  TPreviewBinding* b = PreviewBinding.get();

  PositionTimer = new QTimer(this);
  PositionTimer->setObjectName(QStringLiteral("PositionTimer"));
  PositionTimer->setInterval(500);
  connect(PositionTimer, &QTimer::timeout, b, Slot(this, &TMainForm::PositionTimerTimer));
  connect(PlayButton, &QToolButton::clicked, b, Slot(this, &TMainForm::PlayButtonClick));
  connect(PauseButton, &QToolButton::clicked, b, Slot(this, &TMainForm::PauseButtonClick));
  connect(StopButton, &QToolButton::clicked, b, Slot(this, &TMainForm::StopButtonClick));
  connect(RewindButton, &QToolButton::clicked, b, Slot(this, &TMainForm::RewindButtonClick));
  connect(ForwardButton, &QToolButton::clicked, b, Slot(this, &TMainForm::ForwardButtonClick));
  connect(ContPlayback, &QCheckBox::clicked, b, Slot(this, &TMainForm::ContPlaybackClick));
  connect(VolTrackBar, &QSlider::valueChanged, b, Slot(this, &TMainForm::VolTrackBarChange));

  auto* style = new TJumpSliderStyle;
  style->setParent(PosTrackBar);
  PosTrackBar->setStyle(style);
  PosTrackBar->setEnabled(false);
  connect(PosTrackBar, &QSlider::sliderPressed, b, Slot(this, &TMainForm::PosTrackBarMouseDown));
  connect(PosTrackBar, &QSlider::sliderReleased, b, Slot(this, &TMainForm::PosTrackBarMouseUp));
  connect(PosTrackBar, &QSlider::sliderMoved, b, Slot(this, &TMainForm::PosTrackBarMouseMove));
  // Keys and the wheel move the bar without a drag: they seek at once.
  connect(PosTrackBar, &QSlider::actionTriggered, b, [this](int Action) {
    if (Action == QAbstractSlider::SliderMove || PositionDragging || !Preview->Stream()) return;
    Guarded(this, [this] { Preview->SeekSeconds(PosTrackBar->sliderPosition()); });
  });
  PosTrackBar->setAccessibleName(QStringLiteral("Position"));
  VolTrackBar->setAccessibleName(QStringLiteral("Volume"));
  TagsGrid->setAccessibleName(QStringLiteral("Tags"));

  connect(ActionCopyTags, &QAction::triggered, b, Slot(this, &TMainForm::ActionCopyTagsExecute));
  connect(ActionPasteTags, &QAction::triggered, b, Slot(this, &TMainForm::ActionPasteTagsExecute));
  connect(ActionSaveTags, &QAction::triggered, b, Slot(this, &TMainForm::ActionSaveTagsExecute));
  connect(TagsGrid->itemDelegate(), &QAbstractItemDelegate::commitData, b,
          Slot(this, &TMainForm::TagsGridAfterEdit));
  for (int row = 0; row < TagsGridModel->rowCount(); ++row)
    if (QStandardItem* name = TagsGridModel->item(row, 0)) name->setEditable(false);
  ActionSaveTags->setEnabled(false);

  // A new model gives the grid a new selection model, made as the grid's child.
  b->Hook(DupGrid, [this](QEvent* Event) {
    if (Event->type() == QEvent::ChildAdded)
      QMetaObject::invokeMethod(
          PreviewBinding.get(), [this] { ConnectGridRows(*this); }, Qt::QueuedConnection);
    return false;
  });
  ConnectGridRows(*this);
}

void TMainForm::PreviewControl(TDImage* Image, int Action) {
  switch (Action) {
    case 1:
      return PreviewPlay(*this, Image);
    case 2:
      return PreviewStop(*this);
    case 3:
      return PreviewPauseOrResume(*this);
    case 4:
      return Preview->Back();
    case 5:
      return Preview->Forward();
    default:
      return;
  }
}

void TMainForm::StopPreviewOf(const std::string& Path) {
  if (Preview->Stream() && Preview->FileName() == Path) PreviewControl(nullptr, 2);
}

void TMainForm::PlayButtonClick() {
  const QItemSelectionModel* selection = DupGrid->selectionModel();
  DupGridCellDblClick(selection && selection->hasSelection() ? DupGrid->CurrentRow() : -1);
}

void TMainForm::PauseButtonClick() { PreviewControl(nullptr, 3); }
void TMainForm::StopButtonClick() { PreviewControl(nullptr, 2); }
void TMainForm::RewindButtonClick() { PreviewControl(nullptr, 4); }
void TMainForm::ForwardButtonClick() { PreviewControl(nullptr, 5); }

void TMainForm::PositionTimerTimer() {
  if (!Preview->Stream() || PositionDragging) return;
  PosTrackBar->setValue(Preview->PositionSeconds());
  PosLabel->setText(TimeText("Position: ", PosTrackBar->value()));
  const std::uint32_t state = Preview->State();
  if (state == AUDIO_ACTIVE_STOPPED || state == AUDIO_ACTIVE_STALLED) PreviewControl(nullptr, 2);
}

void TMainForm::ContPlaybackClick() {
  if (Settings) Settings->ContPlayback = ContPlayback->isChecked();
}

void TMainForm::VolTrackBarChange() {
  Preview->SetVolume(VolTrackBar->value());
  if (Settings) Settings->Volume = VolTrackBar->value();
}

void TMainForm::PosTrackBarMouseDown() { PositionDragging = true; }

void TMainForm::PosTrackBarMouseUp() {
  if (Preview->Stream()) Preview->SeekSeconds(PosTrackBar->value());
  PositionDragging = false;
}

// The handle's place: during a drag the bar's value follows it only after this.
void TMainForm::PosTrackBarMouseMove() {
  PosLabel->setText(TimeText("Position: ", PosTrackBar->sliderPosition()));
}

// ---- tag list

void TMainForm::ClearTagValues() { ClearTagRowValues(*TagsGridModel); }

void TMainForm::DupGridSelectCell(int Row) {
  TDImage* image = Row >= 0 ? DupGridImage(Row) : nullptr;
  UpdateTagActions(*this, image != nullptr);
  ActionSaveTags->setEnabled(false);
  // Play follows the selection while nothing plays.
  if (!Preview->Stream()) PlayButton->setEnabled(image != nullptr);
  if (!image) return;
  const std::string path = image->GetFullName();
  if (Preview->Active() && Preview->FileName() == path) return;
  ClearTagValues();
  if (Preview->Stream())
    PreviewControl(ContPlayback->isChecked() ? image : nullptr, ContPlayback->isChecked() ? 1 : 2);
  if (!Preview->Stream()) {
    const AudioHandle check = CreateAudioStream(path, AUDIO_UNICODE);
    if (check)
      AudioStreamFree(check);
    else
      StatusBar->SetPanelText(0, CannotOpenText);
  }
  ListFileTags(*this, path);
}

void TMainForm::ActionCopyTagsExecute() {
  if (!TagsFound) return;
  *TagClipboard = TagClipboardOf(TagRows(*TagsGridModel));
}

// An empty clipboard empties the list.
void TMainForm::ActionPasteTagsExecute() {
  std::vector<TTags::TTag> rows;
  for (const auto& [name, value] : *TagClipboard) rows.push_back({name, value});
  FillTagRows(*TagsGridModel, rows);
  TagsGridModel->sort(0);
  FitTagNames(*this);
  ActionSaveTags->setEnabled(CurrentImage(*this) != nullptr);
}

void TMainForm::TagsGridAfterEdit() { ActionSaveTags->setEnabled(CurrentImage(*this) != nullptr); }

void TMainForm::ActionSaveTagsExecute() {
  TDImage* image = CurrentImage(*this);
  if (!image) return;
  const std::string path = image->GetFullName();
  // Tags go only into the file that was listed: not into another one that took its name, nor into
  // one changed since, whose record would then take a file that is no duplicate.
  TTagSave save;
  save.Check = [image](const struct statx& Now) { return ListedFileChange(*image, Now); };
  std::string error = ListedFileChange(*image);
  if (error.empty()) {
    // The file is replaced when its tags are written: its preview stops first.
    StopPreviewOf(path);
    if (!SaveTagsToFile(path, TagRows(*TagsGridModel), save)) error = save.Error;
  }
  if (!error.empty()) {
    StatusBar->SetPanelText(0, QStringLiteral("Tags not saved: ") + Text(image->Name));
    ShowErrorBox("Cannot save the tags of \"" + image->GetDisplayFullName() + "\".\r\n\r\n" + error, this);
    return;
  }
  // The file was written anew: its record takes its new size, identity and time.
  RelistFile(*image, save.Written);
  ActionSaveTags->setEnabled(false);
  StatusBar->SetPanelText(0, QStringLiteral("Tags saved: ") + Text(image->Name));
  ListFileTags(*this, path);
  if (!save.LeftOut.empty()) {
    std::string names;
    for (const std::string& name : save.LeftOut) names += "\r\n" + name;
    CurrentPrompts().Information("Save File",
                                 "The tags of \"" + image->GetDisplayFullName() +
                                     "\" were saved, except these, which its tag format cannot hold:\r\n" +
                                     names,
                                 static_cast<QWidget*>(this));
  }
}
