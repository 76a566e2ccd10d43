#pragma once
// A captioned panel whose body folds away under its caption bar when the caption is clicked.
#include <QWidget>

class QToolButton;
class QVBoxLayout;

class TFlipPanel : public QWidget {
  Q_OBJECT
 public:
  TFlipPanel(const QString& Caption, QWidget* Parent);

  QWidget* Body() const { return FBody; }
  QToolButton* Header() const { return FHeader; }
  bool Expanded() const { return FExpanded; }
  // Folding keeps a fixed height to give back on unfolding; emits Changed when the state changes.
  void SetExpanded(bool Value);

 signals:
  void Changed();

 private:
  QToolButton* FHeader;
  QWidget* FBody;
  bool FExpanded = true;
  int FFixedHeight = -1;
};
