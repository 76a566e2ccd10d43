// The actions on files: Perform over the checked files, Delete from Disk over the selected rows, and
// the destination folder's controls.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/Desktop.h"
#include "engine/base/KVGlobals.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/results/FileActions.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/PathHelpers.h"
#include "platform/TrashBin.h"
#include "ui/GridGuards.h"
#include "ui/MainUnit.h"
#include "ui/dialogs/PerformSummaryUnit.h"
#include "ui/player/PreviewPage.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/MsgDlg.h"
#include "ui/widgets/PathText.h"

namespace {

// "3 checked files", "1 checked file".
std::string FilesText(std::size_t Count, const char* Marked) {
  return std::to_string(Count) + " " + Marked + (Count == 1 ? " file" : " files");
}

std::vector<TDImage*> RowFiles(const TMainForm& Form, const std::vector<int>& Rows) {
  std::vector<TDImage*> files;
  for (int row : Rows)
    if (TDImage* image = Form.DupGridImage(row)) files.push_back(image);
  return files;
}

// The checked files that have rows, in row order.
std::vector<TDImage*> CheckedRowFiles(const TMainForm& Form) {
  std::vector<TDImage*> files;
  for (const TDupGridRow& r : Form.DupGridModel->Rows())
    if (r.Image && r.Image->CheckState != fcsUnchecked) files.push_back(r.Image);
  return files;
}

// A warning with "Don't show this message again": true for Yes. Yes with the box ticked stops the
// warning (Show false); a No never does.
bool Warn(TMainForm& Form, const std::string& Text, const char* Item, bool& Show) {
  TMessageDlg dlg(&Form);
  dlg.Color = Form.palette().color(QPalette::Button);
  dlg.SetCheckBox(true);
  dlg.IniSection = QString::fromStdString(RegistryRoot);
  dlg.SetIniItem(QString::fromLatin1(Item));
  if (dlg.Execute(PathToText(Text), mtWarning, MsgButtons({mbYes, mbNo}), 0) != mrYes) return false;
  if (dlg.DontShow) Show = false;
  return true;
}

// The groups that Files would leave without a copy in place are asked about: those the user's own
// choice empties when the settings ask for it, and always those whose other files are gone or are no
// longer the files that were listed, as the user cannot know. False: stop. Accepted holds every such
// group that may then lose its last copy.
bool ConfirmWholeGroups(TMainForm& Form, const std::vector<TDImage*>& Files, const char* Marked,
                        std::unordered_set<const TDGroup*>& Accepted) {
  const std::vector<TGroupLeftWithoutCopy> groups = GroupsLeftWithoutCopy(Files);
  std::size_t whole = 0;
  std::string changed;
  std::size_t changedGroups = 0;
  for (const TGroupLeftWithoutCopy& g : groups) {
    if (g.Changed.empty()) {
      ++whole;
      continue;
    }
    // A long list names the first groups and counts the others.
    if (++changedGroups > 10) continue;
    for (const auto& [file, why] : g.Changed)
      changed += "\r\nGroup " + std::to_string(g.Group->ID) + ": \"" + file->GetDisplayFullName() +
                 "\"\r\n    " + why;
  }
  if (changedGroups > 10) changed += "\r\n... and " + std::to_string(changedGroups - 10) + " more groups";
  for (const TGroupLeftWithoutCopy& g : groups) Accepted.insert(g.Group);
  if (changedGroups == 0 && (whole == 0 || !Settings->ShowDelWholeGroupWarning)) return true;
  std::string text;
  if (whole > 0) {
    const std::string what = whole == 1 ? "one group are" : std::to_string(whole) + " groups are";
    text = std::string("All files of ") + what + " " + Marked +
           ": no copy of these files would be left in its place.\r\n\r\n";
  }
  if (changedGroups > 0)
    text += "In " +
            (changedGroups == 1 ? std::string("one group") : std::to_string(changedGroups) + " groups") +
            " the files not " + Marked +
            " are gone or are no longer the files that were listed, so no copy would be left in its "
            "place:\r\n" +
            changed + "\r\n\r\n";
  return Warn(Form, text + "Do you want to continue?", "HideDelWholeGroupWarningMsg",
              Settings->ShowDelWholeGroupWarning);
}

std::filesystem::path Resolved(const std::string& Path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(Path, ec);
  return ec ? std::filesystem::path(Path).lexically_normal() : p;
}

// The scanned folder that holds Destination, or empty.
std::string ScannedFolderHolding(const std::string& Destination) {
  const std::string dest = Resolved(Destination).string();
  for (const TFolderEntry& folder : Finder->Folders)
    if (PathIsInFolder(Destination, folder.Path) || PathIsInFolder(dest, Resolved(folder.Path).string()))
      return folder.Path;
  return {};
}

// The destination of a move or copy, asked about as needed; false: stop.
bool ChooseDestination(TMainForm& Form, std::string& Destination) {
  // The box's own bytes, while it shows them, are the folder they name.
  const bool shown = ShowsItsPath(Form.MoveToFolder) && EditPath(Form.MoveToFolder) == Settings->MoveToFolder;
  const TFolderOnDisk typed = FolderOnDisk(Settings->MoveToFolder, TFolderUse::fuCreate, shown);
  if (typed.Path.empty()) {
    ShowErrorBox(
        "Choose the folder to move or copy the checked files to: type it under \"Destination folder "
        "to move or copy the checked files:\" or browse for it.",
        &Form);
    Form.MoveToFolder->setFocus();
    return false;
  }
  if (!typed.Reason.empty()) {
    ShowErrorBox(typed.Reason, &Form);
    Form.MoveToFolder->setFocus();
    return false;
  }
  Destination = typed.Path;
  if (const std::string trash = TrashFolderHolding(Destination); !trash.empty()) {
    ShowErrorBox("\"" + Destination + "\"\r\n\r\nThe destination folder lies inside the trash folder \"" +
                     trash +
                     "\": files put there are lost when the trash is emptied. Choose another folder, or the "
                     "action that moves the checked files to the trash.",
                 &Form);
    Form.MoveToFolder->setFocus();
    return false;
  }
  const std::string scanned = ScannedFolderHolding(Destination);
  return scanned.empty() ||
         ShowConfirmBox(
             "The destination folder \"" + Destination + "\" lies inside the scanned folder \"" + scanned +
                 "\": a new scan will find the files there again.\r\n\r\nDo you want to use it all the same?",
             &Form);
}

const char* ProgressVerb(TPerformAction Action) {
  static const char* const verbs[] = {"Moving to the trash", "Deleting", "Moving", "Copying"};
  return verbs[std::min<int>(Action, paCopy)];
}

// The progress box of a run: shown once the run has taken a while; its Cancel stops the run after
// the file at hand (a copy under way is removed).
class TActionProgress {
 public:
  TActionProgress(TMainForm& Form, TPerformAction Action, std::size_t Count)
      : FVerb(QString::fromLatin1(ProgressVerb(Action))),
        FDelay(Form.PerformProgressDelay),
        FLabel(new QLabel),
        FDialog(QString(), QStringLiteral("Cancel"), 0, static_cast<int>(Count), &Form) {
    FDialog.setObjectName(QStringLiteral("PerformProgress"));
    FDialog.setWindowTitle(QStringLiteral("Delete, Move or Copy Files"));
    FDialog.setWindowModality(Qt::WindowModal);
    FDialog.setMinimumDuration(FDelay);
    FDialog.setAutoClose(false);
    FDialog.setAutoReset(false);
    FDialog.setMinimumWidth(480);
    FDialog.setLabel(FLabel);
    FTellPause.setSingleShot(true);
    QObject::connect(&FTellPause, &QTimer::timeout, &FDialog, [this] {
      if (FLabel->accessibleName() != FLabel->text()) Tell(FLabel->text());
    });
    FClock.start();
  }
  void Step(std::size_t Index, std::size_t Count, const std::string& File) {
    if (Index < Count)
      FText = FVerb + QStringLiteral(" %1 of %2:\n").arg(Index + 1).arg(Count) +
              PathToText(File.substr(File.find_last_of('/') + 1));
    FValue = static_cast<int>(Index);
    if (FDialog.isVisible()) Fill();
  }
  bool Cancelled() {
    // A long copy asks between blocks: the box comes up then too, not only between files, so that
    // the first file of a run can take minutes with its Cancel at hand.
    if (!FDialog.isVisible() && FClock.elapsed() >= FDelay) {
      Fill();
      FDialog.show();
    }
    if (FDialog.isVisible()) QCoreApplication::processEvents();
    return FDialog.wasCanceled();
  }

 private:
  // The box is filled only while it shows: filled for every file while hidden, it told screen
  // readers of each new text, from a box gone before they could read it. The label is read by its
  // name, which follows its text at most once a pause, as the status bar's does.
  void Fill() {
    FDialog.setValue(FValue);
    // Named before its first text: a label without a name of its own is read by its text, and each
    // new text would be told.
    if (FLabel->accessibleName().isEmpty()) Tell(FText);
    FLabel->setText(FText);
    if (!FTellPause.isActive()) Tell(FText);
  }
  void Tell(const QString& Text) {
    if (FLabel->accessibleName() != Text) FLabel->setAccessibleName(Text);
    FTellPause.start(TKVStatusBar::TellPauseMs);
  }
  QString FVerb, FText;
  int FValue = 0;
  int FDelay;
  QElapsedTimer FClock;
  QLabel* FLabel;
  QProgressDialog FDialog;
  QTimer FTellPause;
};

// Where a file really is, every link followed; empty when that cannot be told.
std::string RealPlace(const TDImage& File) {
  std::error_code ec;
  const std::filesystem::path place = std::filesystem::canonical(File.GetFullName(), ec);
  return ec ? std::string() : place.string();
}

// The files of the rows not acted on, by where they really are: a project or a link made after the
// scan can list one file under two names, and acting on one name would take the kept one's file.
std::unordered_map<std::string, const TDImage*> KeptPlaces(const TMainForm& Form,
                                                           const std::vector<TDImage*>& Acting) {
  const std::unordered_set<const TDImage*> acting(Acting.begin(), Acting.end());
  std::unordered_map<std::string, const TDImage*> kept;
  for (const TDupGridRow& r : Form.DupGridModel->Rows())
    if (r.Image && !acting.count(r.Image))
      if (std::string place = RealPlace(*r.Image); !place.empty()) kept.emplace(std::move(place), r.Image);
  return kept;
}

// Why File is not acted on, or empty: it is no longer what was listed, or it is the file of a row
// that stays.
std::string Refusal(const TDImage& File, const std::unordered_map<std::string, const TDImage*>& Kept) {
  std::string change = ListedFileChange(File);
  if (!change.empty() || Kept.empty()) return change;
  const auto kept = Kept.find(RealPlace(File));
  if (kept == Kept.end()) return {};
  return "This is the same file as \"" + kept->second->GetDisplayFullName() +
         "\", listed under another name through a link, which is kept: it stays where it is";
}

// Acts on Files. Right before each, the file is looked at on disk: one that is no longer what was
// listed, that a row not acted on also lists, or whose group would keep no copy in place (unless
// Accepted holds the group) is not acted on and fails with the reason. The report is in Files' order.
TFileActionReport RunAction(TMainForm& Form, const std::vector<TDImage*>& Files,
                            const TFileActionOptions& Options,
                            const std::unordered_set<const TDGroup*>& Accepted) {
  // A copy leaves every file in place.
  const bool leaves = Options.Action != paCopy;
  const auto kept = leaves ? KeptPlaces(Form, Files) : std::unordered_map<std::string, const TDImage*>();
  const std::unordered_set<const TDImage*> acting(Files.begin(), Files.end());
  std::vector<std::string> paths;
  for (const TDImage* f : Files) paths.push_back(f->GetFullName());
  const TGroupChangeLock lock(Form);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TFinally restore([] { QApplication::restoreOverrideCursor(); });
  TActionProgress progress(Form, Options.Action, paths.size());
  TFileActionCallbacks calls;
  calls.Progress = [&progress](std::size_t i, std::size_t n, const std::string& f) {
    progress.Step(i, n, f);
  };
  calls.Cancelled = [&progress] { return progress.Cancelled(); };
  calls.Refusal = [&](std::size_t i) {
    const TDImage& file = *Files[i];
    std::string why = Refusal(file, kept);
    if (why.empty() && leaves && !Accepted.count(file.Group)) why = NoCopyLeft(file, acting);
    return why;
  };
  return PerformFileAction(paths, Options, calls);
}

bool NameChanged(const std::string& From, const std::string& To) {
  return From.substr(From.find_last_of('/') + 1) != To.substr(To.find_last_of('/') + 1);
}

// Acts on Files, then takes the files that left their place out of the grid and their groups (a
// moved file's record takes its new place); a file not done, or only copied, keeps its row and its
// check, as it is still where the row says. The summary shows always with Always, else only when
// something was not done.
void ActOnFiles(TMainForm& Form, const std::vector<TDImage*>& Files, const TFileActionOptions& Options,
                const std::unordered_set<const TDGroup*>& Accepted, bool Always) {
  TPerformSummary summary;
  summary.Action = Options.Action;
  summary.Destination = Options.Destination;
  const TFileActionReport report = RunAction(Form, Files, Options, Accepted);
  std::vector<TDImage*> gone;
  for (std::size_t i = 0; i < report.Files.size(); ++i) {
    const TFileActionResult& r = report.Files[i];
    TDImage* file = Files[i];
    if (r.Outcome == TFileOutcome::NotDone) {
      ++summary.NotDone;
    } else if (r.Outcome == TFileOutcome::Failed) {
      summary.Failed.emplace_back(file->GetDisplayFullName(), r.Reason);
    } else {
      ++summary.Done;
      if (!r.Target.empty() && NameChanged(r.FileName, r.Target))
        summary.Renamed.emplace_back(r.FileName, r.Target);
      if (Options.Action == paCopy) continue;
      Form.PreviewPage->StopPreviewOf(r.FileName);
      if (Options.Action == paMove) file->SetFullName(r.Target);
      gone.push_back(file);
    }
  }
  summary.RemovedFolders = report.RemovedFolders.size();
  Form.RemoveRowsOf(gone);
  if (Always || !summary.Failed.empty() || summary.NotDone > 0) {
    TPerformSummaryForm box(&Form, summary);
    box.exec();
  } else {
    Form.StatusBar->SetPanelText(0, SummaryHeadline(summary));
  }
}

TFileActionOptions OptionsOf(const TMainForm& Form, TPerformAction Action) {
  TFileActionOptions o;
  o.Action = Action;
  o.KeepFolderStructure = Form.KeepFolderStructure->isChecked();
  o.DeleteEmptyFolders = Form.DeleteEmptyFolders->isChecked();
  // The scanned folders stay, however empty.
  for (const TFolderEntry& f : Finder->Folders) o.KeepFolders.push_back(f.Path);
  return o;
}

// Delete from Disk moves the selected rows' files to the trash and nothing else: removing emptied
// folders is an option of Perform, set beside it.
TFileActionOptions DeleteFromDiskOptions(const TMainForm& Form) {
  TFileActionOptions o = OptionsOf(Form, paRecycle);
  o.DeleteEmptyFolders = false;
  return o;
}

}  // namespace

void TMainForm::PerformActionButtonClick() {
  if (!Finder || !Settings) return;
  const auto action = static_cast<TPerformAction>(std::clamp(PerformActionComboBox->currentIndex(), 0, 3));
  const std::vector<TDImage*> files = CheckedRowFiles(*this);
  if (files.empty()) {
    ShowErrorBox("No file is checked. Check the files to be deleted, moved or copied first.", this);
    return;
  }
  TFileActionOptions options = OptionsOf(*this, action);
  if ((action == paMove || action == paCopy) && !ChooseDestination(*this, options.Destination)) return;
  std::unordered_set<const TDGroup*> accepted;
  if (action != paCopy && !ConfirmWholeGroups(*this, files, "checked", accepted)) return;
  if (action == paMove && Settings->ShowMoveWarning &&
      !Warn(*this,
            "The " + FilesText(files.size(), "checked") + " will be moved to\r\n\"" + options.Destination +
                "\"\r\n\r\nDo you want to continue?",
            "HideMoveWarningMsg", Settings->ShowMoveWarning))
    return;
  if (action == paDelete &&
      !ShowConfirmBox("Do you want to delete the " + FilesText(files.size(), "checked") +
                          " for good?\r\n\r\nThey do not go to the trash and cannot be restored.",
                      this))
    return;
  ActOnFiles(*this, files, options, accepted, true);
}

void TMainForm::DeleteImageMenuClick() {
  const std::vector<TDImage*> files = RowFiles(*this, DupGrid->SelectedRows());
  if (files.empty() || !Settings) return;
  const std::string what = files.size() == 1
                               ? "the selected file\r\n\"" + files.front()->GetDisplayFullName() + "\"\r\n"
                               : "the " + FilesText(files.size(), "selected") + " ";
  if (!ShowConfirmBox("Do you want to move " + what + "to the trash?", this)) return;
  RemoveSelectedRows(true);
}

void TMainForm::RemoveSelectedRows(bool DeleteFiles) {
  const std::vector<TDImage*> files = RowFiles(*this, DupGrid->SelectedRows());
  if (!DeleteFiles) return RemoveRowsOf(files);
  if (!Finder || files.empty()) return;
  std::unordered_set<const TDGroup*> accepted;
  if (!ConfirmWholeGroups(*this, files, "selected", accepted)) return;
  ActOnFiles(*this, files, DeleteFromDiskOptions(*this), accepted, false);
}

// ---- the destination folder and the options

void TMainForm::PerformActionComboBoxChange() {
  if (Settings && PerformActionComboBox->currentIndex() >= 0)
    Settings->PerformAction = static_cast<TPerformAction>(PerformActionComboBox->currentIndex());
}

void TMainForm::MoveToFolderChange() {
  if (Settings) Settings->MoveToFolder = ExpandHome(EditPath(MoveToFolder));
}

void TMainForm::MoveToFolderButtonClick() {
  const TFolderOnDisk typed =
      FolderOnDisk(EditPath(MoveToFolder), TFolderUse::fuExisting, ShowsItsPath(MoveToFolder));
  const bool start = typed.Reason.empty() && IsExistingFolder(typed.Path);
  const std::string chosen = BrowseForFolder("Select target folder", 0, start ? typed.Path : std::string());
  if (chosen.empty()) return;
  ShowPath(MoveToFolder, chosen);
  if (Settings) Settings->MoveToFolder = chosen;
}

void TMainForm::KeepFolderStructureClick() {
  if (Settings) Settings->KeepFolderStructure = KeepFolderStructure->isChecked();
}

void TMainForm::DeleteEmptyFoldersClick() {
  if (Settings) Settings->DeleteEmptyFolders = DeleteEmptyFolders->isChecked();
}

void TMainForm::UpdatePerformButton() {
  PerformActionButton->setEnabled(ActionStartScan->isEnabled() && DupGridRowCount() > 0);
}

void TMainForm::ConnectPerformControls() {
  connect(PerformActionButton, &QPushButton::clicked, this, Slot(this, &TMainForm::PerformActionButtonClick));
  // Only the user's choices write the settings, not the window filling its controls.
  connect(PerformActionComboBox, &QComboBox::activated, this,
          Slot(this, &TMainForm::PerformActionComboBoxChange));
  // Every change of the text, not a key's only: a text set through the accessibility interface (voice
  // control, an on-screen keyboard) is the folder used too. The window's own text gives its bytes.
  connect(MoveToFolder, &QLineEdit::textChanged, this, Slot(this, &TMainForm::MoveToFolderChange));
  connect(MoveToFolderBrowse, &QToolButton::clicked, this, Slot(this, &TMainForm::MoveToFolderButtonClick));
  connect(KeepFolderStructure, &QCheckBox::clicked, this, Slot(this, &TMainForm::KeepFolderStructureClick));
  connect(DeleteEmptyFolders, &QCheckBox::clicked, this, Slot(this, &TMainForm::DeleteEmptyFoldersClick));
  connect(DupGridModel, &QAbstractItemModel::modelReset, this, [this] { UpdatePerformButton(); });
  connect(DupGridModel, &QAbstractItemModel::rowsRemoved, this, [this] { UpdatePerformButton(); });
  connect(DupGridModel, &QAbstractItemModel::rowsInserted, this, [this] { UpdatePerformButton(); });
  connect(ActionStartScan, &QAction::changed, this, [this] { UpdatePerformButton(); });
}
