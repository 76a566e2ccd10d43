// Filling, clearing and reading back the tag rows, and the tags a copy puts on the clipboard.
#include "ui/player/TagList.h"

#include <QStandardItemModel>

void FillTagRows(QStandardItemModel& Model, const std::vector<TTags::TTag>& Tags) {
  // The old rows are dropped first, so a refill replaces the list instead of adding to it.
  Model.setRowCount(0);
  for (const auto& tag : Tags) {
    auto* name = new QStandardItem(QString::fromStdString(tag.Name));
    // Only the name cell is locked; the value cell stays editable, so the user can change a tag in
    // place.
    name->setEditable(false);
    Model.appendRow({name, new QStandardItem(QString::fromStdString(tag.Value))});
  }
}

void ClearTagRowValues(QStandardItemModel& Model) {
  for (int row = 0; row < Model.rowCount(); ++row)
    if (QStandardItem* value = Model.item(row, 1)) value->setText({});
}

std::vector<TTags::TTag> TagRows(const QStandardItemModel& Model) {
  std::vector<TTags::TTag> rows;
  for (int row = 0; row < Model.rowCount(); ++row) {
    const QStandardItem* name = Model.item(row, 0);
    const QStandardItem* value = Model.item(row, 1);
    // A missing cell reads as an empty string, so the result has exactly one entry per model row.
    rows.push_back({name ? name->text().toStdString() : std::string(),
                    value ? value->text().toStdString() : std::string()});
  }
  return rows;
}

std::map<std::string, std::string> TagClipboardOf(const std::vector<TTags::TTag>& Rows) {
  std::map<std::string, std::string> clipboard;
  // emplace does not overwrite an existing key, so the first row of a repeated name wins.
  for (const auto& row : Rows) clipboard.emplace(row.Name, row.Value);
  return clipboard;
}
