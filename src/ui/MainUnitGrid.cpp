// The duplicates grid: rows, auto-check, hand checks, sorting.
#include "ui/MainUnit.h"

#include <QStandardItemModel>

#include "engine/DFinder.h"
#include "engine/DImage.h"

int TMainForm::DupGridRowCount() const { return DupGridModel->rowCount(); }

void TMainForm::DoAutoSelect2(QObject*) {
  DupGridModel->setRowCount(0);
  if (!Finder) return;
  for (const auto& group : Finder->Groups)
    for (TDImage* image : *group) AddDupGridRow(image);
}

void TMainForm::UpdateCheckedSummary() {}

void TMainForm::ApplyColumnVisibility() {}

void TMainForm::ReapplySort() {}

void TMainForm::DropSingleItemGroups() {}

void TMainForm::CheckSelectedMenuClick(QObject*) {}

void TMainForm::ClearButtonClick(QWidget*) {}
