// Scan control, progress and the end of a scan.
#include "ui/MainUnit.h"

#include "engine/DFinder.h"

void TMainForm::EnableControls(bool) {}

void TMainForm::ScanFinished(QObject* Sender) {
  DoAutoSelect2(Sender);
  UpdateCheckedSummary();
  EnableControls(true);
}

bool TMainForm::CheckCacheFolder(const std::string&) { return true; }

void TMainForm::ActionStartScanExecute() {}

void TMainForm::ShowHelpTopic(int) {}
