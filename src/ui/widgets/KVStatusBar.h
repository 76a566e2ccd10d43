#pragma once
// A status bar of fixed-width text panels that other controls can be placed on (the main window
// puts its scan progress bar there). Children keep the geometry their owner gives them. Assistive
// tools read the panels as labels on the bar and hear the changes of their texts, a burst of them as
// its last text once a pause (ControlAccessibility.h).
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

struct TStatusPanel {
  QString Text;
  int Width = 50;
};

class TKVStatusBar : public QWidget {
  Q_OBJECT
 public:
  explicit TKVStatusBar(QWidget* Owner = nullptr);

  int PanelCount() const { return static_cast<int>(Panels.size()); }
  // Panels are added in order; the last one takes what is left of the bar's width.
  void AddPanel(const QString& Text, int Width);
  const TStatusPanel& Panel(int Index) const { return Panels.at(static_cast<std::size_t>(Index)); }
  void SetPanelText(int Index, const QString& Text);
  void SetPanelWidth(int Index, int Width);
  // Left edge of a panel in client coordinates.
  int PanelLeft(int Index) const;

  QSize sizeHint() const override;

  // The shortest time between two changes told to assistive tools.
  static constexpr int TellPauseMs = 1000;

 signals:
  void Resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Tells assistive tools of the panels whose text is not what they were last told; true when any.
  bool TellChanges();
  std::vector<TStatusPanel> Panels;
  std::vector<QString> FTold;
  QTimer FTellPause;
};
