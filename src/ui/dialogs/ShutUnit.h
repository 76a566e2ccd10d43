#pragma once
// The after-scan countdown: 30 seconds, then the after-scan action (close the program, log off,
// stand-by, hibernate or power off). Only "Cancel" ends it early: Esc does nothing and the box has no
// close button.
#include <QDialog>
#include <QString>
#include <string>

class QLabel;
class QPushButton;
class QTimer;
enum TAfterScanAction : std::uint8_t;

class TShutForm : public QDialog {
  Q_OBJECT
 public:
  // AfterScanAction is the AfterScan setting (2 to 6) the countdown announces and performs.
  TShutForm(TAfterScanAction AfterScanAction, QWidget* Owner);

  QLabel* ShutLabel = nullptr;
  QPushButton* CancelButton = nullptr;
  QTimer* ShutTimer = nullptr;  // 1000 ms, running from creation

  int Remaining = 30;
  // The text with "%d" where the remaining seconds go; lines end with CR LF.
  QString Template;
  // Set when the system refused the action: nothing was done and the box ended without OK.
  std::string Refusal;

  // One second of the countdown; at 0 the action is checked and performed.
  void ShutTimerTimer();
  void CancelButtonClick();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void ShowRemaining();
  void PerformAction();
  TAfterScanAction Action;
  bool Ending = false;
};
