#pragma once
// The help viewer: the help pages shipped inside the program, with Contents, Back and Forward. Links
// to other pages of the help stay here; any other link goes to the desktop.
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

class THelpForm : public QWidget {
  Q_OBJECT
 public:
  explicit THelpForm(QWidget* Owner);

  QTextBrowser* Browser = nullptr;
  QToolButton *ContentsButton = nullptr, *BackButton = nullptr, *ForwardButton = nullptr;

  // Shows a page of the help (a "qrc:/help/..." address, with or without an anchor) and brings the
  // viewer to the front. A page the program does not have shows the contents.
  void ShowPage(const QUrl& Url);
  // ShowPage as a window of Owner: over a modal dialog (F1 in the options) the viewer must be that
  // dialog's own window, or it takes no input until the dialog closes. When such an owner goes, the
  // viewer returns to Home and stays open.
  void ShowPageOver(const QUrl& Url, QWidget* Owner, QWidget* Home);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void LinkClicked(const QUrl& Url);
  void MoveTo(QWidget* Owner);
  QPointer<QWidget> HomeWindow;
};

// True when Url names a page of the shipped help.
bool IsHelpAddress(const QUrl& Url);
