// The source and target folder controls, the checks on them, and the folder list OK puts in place.
#include "ui/dialogs/CompareFoldersUnit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "engine/results/DFinder.h"
#include "engine/settings/Filter.h"
#include "platform/PathHelpers.h"
#include "ui/dialogs/DialogHost.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/widgets/PathText.h"

namespace {

// Compare folders has no help page of its own: F1 opens the main window's.
constexpr int CompareFoldersHelpTopic = 1010;

// The folder as the scan walks it (links, "." and ".." resolved), or the text when it cannot be.
std::string RealFolder(const std::string& Folder) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(Folder, ec);
  return WithOneTrailingSlash(ec ? Folder : real.string());
}

// Inner lies inside Outer, or is Outer, by its text or by the folder it leads to: the scan walks a
// nested folder as part of the outer one, so its files would never be compared with the outer's.
bool IsInsideFolder(const std::string& Inner, const std::string& Outer) {
  return PathIsInFolder(Inner, Outer) || PathIsInFolder(RealFolder(Inner), RealFolder(Outer));
}

}  // namespace

TCompareFoldersForm::TCompareFoldersForm(TDialogHost& Host)
    : TDialogBase(Host.DialogOwner(), QStringLiteral("Compare Folders"), CompareFoldersHelpTopic),
      FHost(Host) {
  setObjectName(QStringLiteral("CompareFoldersForm"));
  auto* g = new QGridLayout(this);
  auto* sourceLabel = new QLabel(QStringLiteral("Source folder:"), this);
  SourceFolder = Named(new QLineEdit(this), "SourceFolder");
  SourceFolder->setMinimumWidth(360);
  sourceLabel->setBuddy(SourceFolder);
  SourceFolder->setAccessibleName(QStringLiteral("Source folder"));
  BrowseSource = NewButton(this, QStringLiteral("Browse..."), "BrowseSource");
  auto* targetLabel = new QLabel(QStringLiteral("Target folder(s):"), this);
  TargetFolders = Named(new QListWidget(this), "TargetFolders");
  targetLabel->setBuddy(TargetFolders);
  TargetFolders->setAccessibleName(QStringLiteral("Target folders"));
  TargetFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
  BrowseTarget = NewButton(this, QStringLiteral("Add..."), "BrowseTarget");
  RemoveButton = NewButton(this, QStringLiteral("Remove"), "RemoveButton");
  ClearButton = NewButton(this, QStringLiteral("Clear List"), "ClearButton");

  g->addWidget(sourceLabel, 0, 0);
  g->addWidget(SourceFolder, 1, 0);
  g->addWidget(BrowseSource, 1, 1);
  g->addWidget(targetLabel, 2, 0);
  g->addWidget(TargetFolders, 3, 0, 4, 1);
  g->addWidget(BrowseTarget, 3, 1);
  g->addWidget(RemoveButton, 4, 1);
  g->addWidget(ClearButton, 5, 1);
  g->setRowStretch(6, 1);
  g->addLayout(OKCancelRow([this] { OKButtonClick(); }), 7, 0, 1, 2);

  connect(BrowseSource, &QPushButton::clicked, this, Safe([this] { BrowseSourceClick(); }));
  connect(BrowseTarget, &QPushButton::clicked, this, Safe([this] { BrowseTargetClick(); }));
  connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveButtonClick(); });
  connect(ClearButton, &QPushButton::clicked, TargetFolders, &QListWidget::clear);
  FinishLayout(OKButton);
}

void TCompareFoldersForm::BrowseSourceClick() {
  const std::string chosen = BrowseForFolder("Select source folder", 0, std::string());
  if (!chosen.empty()) ShowPath(SourceFolder, chosen);
}

void TCompareFoldersForm::BrowseTargetClick() {
  const TFolderOnDisk typed = TypedFolder(SourceFolder, TFolderUse::fuExisting);
  const std::string& source = typed.Path;
  if (!typed.Reason.empty() || !IsExistingFolder(source)) {
    ShowErrorBox(typed.Reason.empty() ? "Select valid source folder first." : typed.Reason, this);
    return;
  }
  std::vector<std::string> chosen;
  if (!PickFolders(this, std::string(), chosen)) return;
  std::vector<std::string> kept;
  for (const auto& folder : chosen)
    if (!IsInsideFolder(folder, source)) kept.push_back(folder);
  AddFolders(TargetFolders, kept);
}

void TCompareFoldersForm::RemoveButtonClick() {
  if (!TargetFolders->currentItem()) return;
  qDeleteAll(TargetFolders->selectedItems());
}

std::string TCompareFoldersForm::CheckFolders(const TFolderOnDisk& Source) const {
  const std::string& source = Source.Path;
  if (source.empty() || TargetFolders->count() == 0) return "Please select source and target folders.";
  if (!Source.Reason.empty()) return Source.Reason;
  if (!IsExistingFolder(source)) return "Source folder doesn't exist.";
  for (const auto& t : ListPaths(TargetFolders)) {
    const std::string target = WithOneTrailingSlash(t);
    if (!IsExistingFolder(target)) return "Target folder " + target + " doesn't exist.";
    if (IsInsideFolder(source, target) || IsInsideFolder(target, source))
      return "Source and target folders cannot be subfolders of each other.";
  }
  return {};
}

std::vector<TFolderEntry> TCompareFoldersForm::ComparedFolders(const std::string& Source) const {
  std::vector<TFolderEntry> folders{
      {WithOneTrailingSlash(Source), flExcludeFromAutoCheck | flDisableSelfScan}};
  for (const auto& t : ListPaths(TargetFolders)) {
    const std::string target = WithOneTrailingSlash(t);
    bool listed = false;
    for (const auto& f : folders) listed = listed || f.Path == target;
    if (!listed) folders.push_back({target, 0});
  }
  return folders;
}

void TCompareFoldersForm::OKButtonClick() {
  // The source is found on disk once; the checks and the folder list use that same path.
  const TFolderOnDisk source = TypedFolder(SourceFolder, TFolderUse::fuExisting);
  const std::string reason = CheckFolders(source);
  if (!reason.empty()) {
    ShowErrorBox(reason, this);
    return;
  }
  FHost.ReplaceFolders(ComparedFolders(source.Path));
  accept();
}
