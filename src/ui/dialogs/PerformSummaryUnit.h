#pragma once
// What Perform (or Delete from Disk) did: a headline with the counts, and the files that were not
// done, each with its reason, and those that took a free name at the destination.
#include <QString>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/settings/SettingsUnit.h"
#include "ui/dialogs/DialogBase.h"

class QLabel;
class QPlainTextEdit;

struct TPerformSummary {
  TPerformAction Action = paRecycle;
  std::string Destination;
  std::size_t Done = 0;
  // A file and where it went, under a name that differs from its own (the name was taken).
  std::vector<std::pair<std::string, std::string>> Renamed;
  // A file and why it was not done; it stays where it was and keeps its row.
  std::vector<std::pair<std::string, std::string>> Failed;
  // Files left as they were by a cancel.
  std::size_t NotDone = 0;
  std::size_t RemovedFolders = 0;
};

// The counts in sentences.
QString SummaryHeadline(const TPerformSummary& Summary);
// The files not done with their reasons, and the free names; empty when there are none.
QString SummaryDetails(const TPerformSummary& Summary);

class TPerformSummaryForm : public TDialogBase {
  Q_OBJECT
 public:
  TPerformSummaryForm(QWidget* Owner, const TPerformSummary& Summary);
  QLabel* HeadlineLabel = nullptr;
  QPlainTextEdit* DetailsMemo = nullptr;  // hidden when there are no details
};
