// The about box's layout: the picture, and the title and notice in a read-only text.
#include "ui/dialogs/AboutUnit.h"

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include "engine/base/KVGlobals.h"
#include "ui/widgets/ProgramResources.h"

// Builds the box top to bottom: picture, text, then Close. The resources are made available before
// the picture is loaded from its resource path. The window flags give a title bar without a close
// button, so the box is left through Close, which accepts, or through the keys QDialog handles
// itself.
TAboutForm::TAboutForm(QWidget* Owner) : QDialog(Owner) {
  EnsureProgramResources();
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  // The picture is scaled to fit within 128 by 128, keeping its proportions, and the label is
  // fixed to that same size.
  Image1->setPixmap(QPixmap(QStringLiteral(":/P_ABOUT_BIG.png"))
                        .scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  Image1->setFixedSize(128, 128);
  layout->addWidget(Image1, 0, Qt::AlignHCenter);
  InfoMemo = new QPlainTextEdit(this);
  InfoMemo->setObjectName(QStringLiteral("InfoMemo"));
  InfoMemo->setReadOnly(true);
  InfoMemo->setAccessibleName(QStringLiteral("About the program"));
  InfoMemo->setFrameShape(QFrame::NoFrame);
  // With no scroll bars and a fixed 340 by 92 size, the title and notice must fit that area;
  // whatever does not fit is cut off, not scrolled to.
  InfoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  InfoMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  InfoMemo->setFixedSize(340, 92);
  InfoMemo->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
  layout->addWidget(InfoMemo);
  CloseButton = new QPushButton(QStringLiteral("Close"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  CloseButton->setDefault(true);
  layout->addWidget(CloseButton, 0, Qt::AlignHCenter);
  // The dialog takes the size its layout asks for and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

// The text is filled in on each showing rather than in the constructor, so it uses whatever
// AppTitle holds at that moment.
void TAboutForm::showEvent(QShowEvent* Event) {
  InfoMemo->setPlainText(QString::fromStdString(AppTitle) + QStringLiteral("\nFor Linux\n\n") +
                         QStringLiteral("Copyright \u00A9 Tarnwick\nAll rights reserved."));
  QDialog::showEvent(Event);
}
