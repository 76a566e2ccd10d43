// The Help menu and the other help and web commands; the about box.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

#include "platform/ShellVerbs.h"
#include "ui/MainUnit.h"
#include "ui/dialogs/AboutUnit.h"
#include "ui/dialogs/HelpAddresses.h"
#include "ui/dialogs/HelpUnit.h"

namespace {

const char* const HelpScheme = "qrc";

// Help addresses opened through the desktop services, by whatever route, come to the window's viewer.
class THelpUrlHandler : public QObject {
  Q_OBJECT
 public:
  // Parented to Form, the handler is deleted with the window, and the scheme stays routed here for
  // the window's lifetime.
  explicit THelpUrlHandler(TMainForm* Form) : QObject(Form), Form(Form) {
    // The desktop services invoke the slot by its name, so OpenHelpPage must stay a slot with this
    // exact signature.
    QDesktopServices::setUrlHandler(QString::fromLatin1(HelpScheme), this, "OpenHelpPage");
  }
  // Unregistering here keeps the desktop services from calling into a handler already destroyed.
  ~THelpUrlHandler() override { QDesktopServices::unsetUrlHandler(QString::fromLatin1(HelpScheme)); }

 public slots:
  void OpenHelpPage(const QUrl& Url) { Form->OpenHelpPage(Url); }

 private:
  TMainForm* Form;
};

const char* const TellAFriendSubject = "I recommend Vorelane";
const char* const TellAFriendBody =
    "Hi,\r\n\r\n"
    "I would like to recommend Vorelane to you. It finds similar and duplicate audio files in a folder and "
    "its subfolders, shows every file with its duplicates, and can automatically check the files with a "
    "lower bit rate or a shorter duration for deletion.\r\n\r\n"
    "Vorelane has no download page yet: ask me for a copy.\r\n\r\n"
    "Give it a try!";

}  // namespace

void TMainForm::ConnectHelpCommands() {
  // The handler needs no stored pointer: the window owns it as a QObject child and deletes it.
  new THelpUrlHandler(this);
  // F1 opens the page of the window it is pressed in; the menu's Help opens the contents.
  MenuHelpHelp->setShortcut({});
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1->setObjectName(QStringLiteral("HelpShortcut"));
  connect(f1, &QShortcut::activated, this, [this] { ShowHelpTopic(1010); });
  connect(MenuHelpHelp, &QAction::triggered, this, [this] { ShowHelpTopic(1000); });
  connect(HelpToolButton, &QToolButton::clicked, this, [this] { ShowHelpTopic(1000); });
  connect(MenuHelpGoToHomepage, &QAction::triggered, this, [this] { OpenAddress(HomePageUrl); });
  connect(MenuHelpSupport, &QAction::triggered, this, [this] { OpenAddress(SupportPageUrl); });
  connect(MenuHelpFAQ, &QAction::triggered, this, [this] { OpenAddress(FaqPageUrl); });
  connect(HelpFolderButton, &QToolButton::clicked, this, [this] { OpenAddress(FolderArticleUrl); });
  HelpFolderButton->setToolTip(QStringLiteral("Help on the folder flags"));
  HelpFolderButton->setAccessibleName(QStringLiteral("Help on the folder flags"));
  connect(MenuHelpTellAFriend, &QAction::triggered, this, &TMainForm::TellAFriend);
  connect(MenuHelpAbout, &QAction::triggered, this, &TMainForm::ShowAboutBox);
}

void TMainForm::ShowHelpTopic(int Topic) { OpenAddress(HelpTopicUrl(Topic)); }

void TMainForm::OpenAddress(const std::string& Url) { CurrentShellVerbs().OpenUrl(Url); }

void TMainForm::OpenHelpPage(const QUrl& Url) {
  // The viewer may sit under a dialog that was modal when it was last opened.
  QWidget* modal = QApplication::activeModalWidget();
  // A viewer already opened under the window is reused before one under the current modal dialog,
  // and only then is a new one made.
  auto* help = findChild<THelpForm*>();
  if (!help && modal) help = modal->findChild<THelpForm*>();
  if (!help) help = new THelpForm(this);
  // The page is shown over the modal dialog when there is one that is not the viewer itself, else
  // over the window. For example, help asked for from an open about box comes up above that box.
  help->ShowPageOver(Url, modal && modal != help ? modal : this, this);
}

void TMainForm::TellAFriend() {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("Subject"), QString::fromLatin1(TellAFriendSubject));
  query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(TellAFriendBody));
  QUrl mail(QStringLiteral("mailto:"));
  mail.setQuery(query);
  // FullyEncoded percent-encodes the spaces and line breaks of the subject and body, so the mail
  // client gets them as written.
  OpenAddress(mail.toString(QUrl::FullyEncoded).toStdString());
}

void TMainForm::ShowAboutBox() {
  TAboutForm about(this);
  // exec blocks until the box closes; the box lives on the stack and is destroyed on return.
  about.exec();
}

#include "MainUnitHelp.moc"
