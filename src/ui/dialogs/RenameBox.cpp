/*
 * Shows a file's name split into stem and extension and renames the file in its folder when OK is
 * pressed. SetFile must run before the box is shown, because it fills Folder and the four fields
 * that OKButtonClick and NewFullName read back. Names go from UTF-8 bytes to UTF-16 for the fields
 * and back. A failed rename shows a sentence built from the errno value and leaves the box open;
 * only a rename that succeeds accepts it.
 */
#include "ui/dialogs/RenameBox.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "engine/FileActions.h"
#include "engine/KVUtils.h"

namespace {

// The fields carry names reversibly: a byte that is not UTF-8 survives an untouched field.
QString NameText(const std::string& Name) { return QString::fromStdU16String(Utf8ToUtf16(Name)); }
// The inverse of NameText, applied to the old fields and the new fields alike.
std::string TextName(const QString& Text) { return Utf16ToUtf8(Text.toStdU16String()); }

// Turns the errno from the rename into a sentence; any code not listed falls back to the system's
// strerror text.
std::string RenameError(int Error, const std::string& NewName) {
  switch (Error) {
    case EEXIST:
      return "A file named \"" + NewName + "\" is already in the folder. Nothing was renamed.";
    case EINVAL:
      return "\"" + NewName +
             "\" is not a file name: it must not be empty, \".\" or \"..\" and must not hold \"/\".";
    case ENOENT:
    case ENOTDIR:
      return "The file no longer exists: it was deleted, moved or renamed after it was listed.";
    default:
      return std::string("The file cannot be renamed: ") + std::strerror(Error) + ".";
  }
}

}  // namespace

TRenameBox::TRenameBox(QWidget* Owner) : TDialogBase(Owner, QStringLiteral("Rename File"), 1010) {
  setObjectName(QStringLiteral("RenameFileForm"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Old fields are both read-only and disabled, while new fields can be edited.
  const auto field = [this, form](const char* Name, const char* Label, bool Old) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(Name));
    edit->setMinimumWidth(320);
    edit->setReadOnly(Old);
    edit->setEnabled(!Old);
    form->addRow(QString::fromLatin1(Label), edit);
    return edit;
  };
  OldFileName = field("OldFileName", "Old File Name:", true);
  OldExt = field("OldExt", "Old Extension:", true);
  NewFileName = field("NewFileName", "New File Name:", false);
  NewExt = field("NewExt", "New Extension:", false);
  layout->addLayout(form);
  // OK does not accept directly; OKButtonClick accepts only after the file has been renamed.
  layout->addLayout(OKCancelRow([this] { OKButtonClick(); }));
  FinishLayout(OKButton);
}

void TRenameBox::SetFile(const std::string& FullPath) {
  // Folder keeps its trailing slash. With no slash, Folder is empty and the whole path is the
  // name.
  const std::size_t slash = FullPath.rfind('/');
  Folder = slash == std::string::npos ? std::string() : FullPath.substr(0, slash + 1);
  const std::string name = FullPath.substr(Folder.size());
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 does not start an extension, so ".profile" is all stem, while "a.tar.gz"
  // splits into "a.tar" and ".gz".
  const bool hasExt = dot != std::string::npos && dot > 0;
  const std::string stem = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : std::string();
  OldFileName->setText(NameText(stem));
  NewFileName->setText(NameText(stem));
  OldExt->setText(NameText(ext));
  NewExt->setText(NameText(ext));
}

std::string TRenameBox::NewFullName() const {
  return Folder + TextName(NewFileName->text()) + TextName(NewExt->text());
}

// Focus moves to the new name after the base show, so typing starts there.
void TRenameBox::showEvent(QShowEvent* Event) {
  TDialogBase::showEvent(Event);
  NewFileName->setFocus();
}

void TRenameBox::OKButtonClick() {
  // The old name is rebuilt from the old fields, so it names the listed file only while those
  // fields keep what SetFile put there.
  const std::string oldName = TextName(OldFileName->text()) + TextName(OldExt->text());
  const std::string newName = TextName(NewFileName->text()) + TextName(NewExt->text());
  // A non-zero errno means nothing was renamed; the box stays open so the name can be changed and
  // OK pressed again.
  if (const int error = RenameFileInFolder(Folder + oldName, newName)) {
    ShowErrorBox("Cannot rename \"" + Folder + oldName + "\" to \"" + newName + "\".\r\n\r\n" +
                     RenameError(error, newName),
                 this);
    return;
  }
  accept();
}
