// The help window: its pages and history, where it stands over its owner, and where a link goes.
#include "ui/dialogs/HelpUnit.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ShellVerbs.h"
#include "ui/dialogs/HelpAddresses.h"
#include "ui/widgets/ProgramResources.h"

bool IsHelpAddress(const QUrl& Url) {
  return Url.scheme() == QLatin1String("qrc") && Url.path().startsWith(QLatin1String("/help/"));
}

THelpForm::THelpForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {
  EnsureProgramResources();
  setObjectName(QStringLiteral("HelpForm"));
  setWindowTitle(QStringLiteral("Vorelane Help"));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  const auto button = [this, bar](const char* name, const QString& caption) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
  };
  ContentsButton = button("ContentsButton", QStringLiteral("Contents"));
  BackButton = button("BackButton", QStringLiteral("Back"));
  ForwardButton = button("ForwardButton", QStringLiteral("Forward"));
  bar->addStretch(1);
  layout->addLayout(bar);
  Browser = new QTextBrowser(this);
  Browser->setObjectName(QStringLiteral("Browser"));
  Browser->setOpenLinks(false);
  Browser->setAccessibleName(QStringLiteral("Help page"));
  layout->addWidget(Browser, 1);
  BackButton->setEnabled(false);
  ForwardButton->setEnabled(false);
  connect(ContentsButton, &QToolButton::clicked, this,
          [this] { ShowPage(QUrl(QString::fromLatin1(HomePageUrl))); });
  connect(BackButton, &QToolButton::clicked, Browser, &QTextBrowser::backward);
  connect(ForwardButton, &QToolButton::clicked, Browser, &QTextBrowser::forward);
  connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QToolButton::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, ForwardButton, &QToolButton::setEnabled);
  connect(Browser, &QTextBrowser::anchorClicked, this, &THelpForm::LinkClicked);
  connect(Browser, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = Browser->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Vorelane Help")
                                   : title + QStringLiteral(" - Vorelane Help"));
  });
  resize(760, 600);
}

void THelpForm::ShowPage(const QUrl& Url) {
  QUrl page = Url;
  if (!IsHelpAddress(page) || !QFile::exists(QLatin1Char(':') + page.path()))
    page = QUrl(QString::fromLatin1(HomePageUrl));
  Browser->setSource(page);
  show();
  raise();
  activateWindow();
}

void THelpForm::ShowPageOver(const QUrl& Url, QWidget* Owner, QWidget* Home) {
  HomeWindow = Home;
  MoveTo(Owner);
  ShowPage(Url);
}

void THelpForm::MoveTo(QWidget* Owner) {
  QWidget* from = parentWidget();
  if (!Owner || from == Owner) return;
  if (from && from != HomeWindow) from->removeEventFilter(this);
  const bool shown = isVisible();
  const QRect place = geometry();
  setParent(Owner, windowFlags());  // hides the viewer
  if (Owner != HomeWindow) Owner->installEventFilter(this);
  if (shown) {
    setGeometry(place);
    show();
  }
}

bool THelpForm::eventFilter(QObject* Watched, QEvent* Event) {
  // The dialog closes and is freed soon after: the viewer, one of its windows, would go with it. (A
  // minimised dialog is hidden by the system and stays.)
  if (Event->type() == QEvent::Hide && !Event->spontaneous() && Watched == parentWidget() &&
      Watched != HomeWindow && HomeWindow)
    MoveTo(HomeWindow);
  return false;
}

void THelpForm::LinkClicked(const QUrl& Url) {
  const QUrl target = Browser->source().resolved(Url);
  if (IsHelpAddress(target))
    ShowPage(target);
  else
    CurrentShellVerbs().OpenUrl(target.toString(QUrl::FullyEncoded).toStdString());
}
