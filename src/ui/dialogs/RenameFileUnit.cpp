// The rename box's fields, the rename on disk and its error texts.
#include "ui/dialogs/RenameFileUnit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "engine/base/Desktop.h"
#include "engine/base/Text.h"
#include "engine/results/FileActions.h"

namespace {

// File names are bytes: the text fields carry them reversibly.
QString FromName(const std::string& Name) { return QString::fromStdU16String(Utf8ToUtf16(Name)); }
// The inverse of FromName, used for the new name and extension.
std::string ToName(const QString& Text) { return Utf16ToUtf8(Text.toStdU16String()); }

// Why a rename did not happen, after "Cannot rename ... to ...".
std::string RenameError(int Error, const std::string& NewName) {
  // EEXIST, EINVAL and the two missing-file codes each get their own sentence; any other code uses
  // the system's strerror text.
  switch (Error) {
    case EEXIST:
      return "A file named \"" + NewName + "\" is already in the folder. Nothing was renamed.";
    case EINVAL:
      return "\"" + NewName +
             "\" is not a valid file name.\r\nA file name cannot be empty, \".\" or \"..\" and cannot "
             "contain \"/\".";
    case ENOENT:
    case ENOTDIR:
      return "The file no longer exists: it was deleted, moved or renamed after it was listed.";
    default:
      return std::string("The file cannot be renamed: ") + std::strerror(Error) + ".";
  }
}

}  // namespace

// The title bar is shown without the usual window buttons; Cancel and Escape reject the box.
TRenameFileForm::TRenameFileForm(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("RenameFileForm"));
  setWindowTitle(QStringLiteral("Rename File"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Old fields are disabled and read-only. The file's own name is kept in FOldName, not read back
  // from these fields.
  const auto field = [this, form](const char* name, const char* label, bool old) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(300);
    if (old) {
      edit->setReadOnly(true);
      edit->setEnabled(false);
    }
    form->addRow(QString::fromLatin1(label), edit);
    return edit;
  };
  OldFileName = field("OldFileName", "Old File Name:", true);
  OldExt = field("OldExt", "Old Extension:", true);
  NewFileName = field("NewFileName", "New File Name:", false);
  NewExt = field("NewExt", "New Extension:", false);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  // Fixed size: the box takes the size its fields need and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // OK is routed through OKButtonClick, which accepts only after a successful rename.
  connect(OKButton, &QPushButton::clicked, this, &TRenameFileForm::OKButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TRenameFileForm::SetFile(const std::string& FullPath) {
  const std::size_t slash = FullPath.rfind('/');
  Folder = slash == std::string::npos ? std::string() : FullPath.substr(0, slash + 1);
  const std::string name = FullPath.substr(Folder.size());
  // The whole old name is stored as bytes, so the rename never depends on the text in the old
  // fields.
  FOldName = name;
  const std::size_t dot = name.rfind('.');
  // A leading dot does not start an extension, so ".bashrc" stays a stem and "x.tar.gz" splits
  // into "x.tar" and ".gz".
  const bool hasExt = dot != std::string::npos && dot > 0;
  const std::string stem = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : std::string();
  OldFileName->setText(FromName(stem));
  NewFileName->setText(FromName(stem));
  OldExt->setText(FromName(ext));
  NewExt->setText(FromName(ext));
}

// Built from FOldName, so it names the file the box was opened for, whatever the old fields now
// show.
std::string TRenameFileForm::OldFullName() const { return Folder + FOldName; }

std::string TRenameFileForm::NewFullName() const {
  return Folder + ToName(NewFileName->text()) + ToName(NewExt->text());
}

void TRenameFileForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  NewFileName->setFocus();
}

void TRenameFileForm::OKButtonClick() {
  const std::string newName = ToName(NewFileName->text()) + ToName(NewExt->text());
  // An unset Check counts as no reason. A non-empty reason is shown and ends the box with Cancel,
  // and the file is left untouched.
  if (const std::string refused = Check ? Check() : std::string(); !refused.empty()) {
    ShowErrorBox("Cannot rename \"" + Folder + FOldName + "\".\r\n\r\n" + refused, this);
    reject();
    return;
  }
  // The rename works in the file's opened folder, so a path of any length renames; it never replaces
  // a file, and OK means the file that was listed now has the new name.
  if (const int error = RenameFileInFolder(Folder + FOldName, newName)) {
    ShowErrorBox("Cannot rename \"" + Folder + FOldName + "\" to \"" + newName + "\".\r\n\r\n" +
                     RenameError(error, newName),
                 this);
    return;
  }
  accept();
}
