// The folder list, the method and cache controls, projects and recent projects.
#include "ui/MainUnit.h"

#include <QStandardItemModel>

#include "engine/DFinder.h"
#include "engine/KVGlobals.h"

void TMainForm::UpdateCaption(bool) {}

void TMainForm::FillCacheList() {}

void TMainForm::ApplyCompareMethod(bool) {}

void TMainForm::RebuildFoldersGrid() {
  FoldersGridModel->setRowCount(0);
  if (!Finder) return;
  for (const auto& folder : Finder->Folders) {
    auto* exclude = new QStandardItem;
    exclude->setCheckable(true);
    exclude->setCheckState(folder.Flags & flExcludeFromAutoCheck ? Qt::Checked : Qt::Unchecked);
    auto* noSelf = new QStandardItem;
    noSelf->setCheckable(true);
    noSelf->setCheckState(folder.Flags & flDisableSelfScan ? Qt::Checked : Qt::Unchecked);
    FoldersGridModel->appendRow({exclude, noSelf, new QStandardItem(QString::fromStdString(folder.Path))});
  }
}

void TMainForm::AddRecentProject(const std::string&) {}
