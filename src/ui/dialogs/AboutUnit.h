#pragma once
// The about box: the program's picture, title and notice.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* Owner);

  QLabel* Image1 = nullptr;
  QPlainTextEdit* InfoMemo = nullptr;
  QPushButton* CloseButton = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
};
