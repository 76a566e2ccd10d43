#pragma once
// The rows of the tag list: one tag per row, its name (read only) and its value (editable).
#include <map>
#include <string>
#include <vector>

#include "platform/TagsLibrary.h"

class QStandardItemModel;

// Replaces the rows by Tags, in their order.
void FillTagRows(QStandardItemModel& Model, const std::vector<TTags::TTag>& Tags);
void ClearTagRowValues(QStandardItemModel& Model);
// The rows as they read now, edits included.
std::vector<TTags::TTag> TagRows(const QStandardItemModel& Model);
// Name to value; of several rows of one name the first wins.
std::map<std::string, std::string> TagClipboardOf(const std::vector<TTags::TTag>& Rows);
