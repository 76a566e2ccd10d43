#pragma once
// The scan results box: the summary of a finished scan in a read-only text, and "OK".
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TResultForm : public QDialog {
  Q_OBJECT
 public:
  explicit TResultForm(QWidget* Owner);

  QPlainTextEdit* ResultMemo = nullptr;
  QPushButton* OKButton = nullptr;

 protected:
  // The box opens as tall as its text, up to half the screen; beyond that the text scrolls.
  void showEvent(QShowEvent* Event) override;
};
