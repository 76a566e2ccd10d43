// The Qt message boxes, folder and file pickers and input box behind the installed prompts.
#include "ui/widgets/QtPrompts.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <vector>

#include "ui/widgets/PathText.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The questions waiting for their answer, the last asked last.
std::vector<QMessageBox*>& OpenQuestions() {
  static std::vector<QMessageBox*> open;
  return open;
}

QtPrompts::TFolderChooser& FolderChooser() {
  static QtPrompts::TFolderChooser chooser;
  return chooser;
}

// A box owned by a visible window is centred on it by Qt itself.
void ShowBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text, void* owner) {
  QMessageBox box(icon, FromUtf8(caption), QtPrompts::PlainLines(FromUtf8(text)), QMessageBox::Ok,
                  QtPrompts::BoxOwner(owner));
  box.exec();
}

}  // namespace

QString QtPrompts::PlainLines(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

QWidget* QtPrompts::BoxOwner(void* owner) {
  if (owner) return static_cast<QWidget*>(owner);
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
  return nullptr;
}

void QtPrompts::Error(const std::string& text, void* owner) {
  ShowBox(QMessageBox::Critical, "Error", text, owner);
}

bool QtPrompts::Confirm(const std::string& text, void* owner) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Confirm"), PlainLines(FromUtf8(text)),
                  QMessageBox::Yes | QMessageBox::No, BoxOwner(owner));
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  OpenQuestions().push_back(&box);
  const int answer = box.exec();
  OpenQuestions().pop_back();
  return answer == QMessageBox::Yes;
}

void QtPrompts::WithdrawQuestion() {
  // The question asked last is the one on top: the others wait under it.
  if (!OpenQuestions().empty()) OpenQuestions().back()->done(QMessageBox::No);
}

void QtPrompts::Information(const std::string& caption, const std::string& text, void* owner) {
  ShowBox(QMessageBox::Information, caption, text, owner);
}

void QtPrompts::SetFolderChooser(TFolderChooser Chooser) { FolderChooser() = std::move(Chooser); }

std::string QtPrompts::BrowseFolder(const std::string& title, const std::string& startFolder) {
  std::string path;
  if (FolderChooser())
    path = FolderChooser()(title, startFolder);
  else
    path = ShownPathOnDisk(QFileDialog::getExistingDirectory(
        BoxOwner(nullptr), FromUtf8(title), PathToText(startFolder), QFileDialog::ShowDirsOnly));
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

bool QtPrompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  bool ok = false;
  const QString text = QInputDialog::getText(BoxOwner(nullptr), FromUtf8(caption), FromUtf8(prompt),
                                             QLineEdit::Normal, FromUtf8(value), &ok);
  if (ok) value = text.toStdString();
  return ok;
}

QStringList QtPrompts::NameFilters(const std::string& filter) {
  const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' ')).replace(QStringLiteral("*.*"), QStringLiteral("*"));
    QString text = parts[i];
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open >= 0) text.truncate(open);
    filters << text.trimmed() + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters;
}

namespace {

// The dialog cannot enter a folder whose name its text does not carry: it starts in the deepest folder
// above that it can, with the rest of the path in the name box.
void PresetSaveName(QFileDialog& dialog, const std::string& fileName) {
  std::string folder = fileName.substr(0, fileName.rfind('/') + 1);
  while (!folder.empty() && TextToPath(PathToText(folder)) != folder)
    folder.erase(folder.rfind('/', folder.size() - 2) + 1);
  if (folder.empty() || folder == fileName.substr(0, fileName.rfind('/') + 1)) {
    dialog.selectFile(PathToText(fileName));
  } else {
    dialog.setDirectory(PathToText(folder));
    dialog.selectFile(PathToText(fileName.substr(folder.size())));
  }
}

// Anything at all under that name, a dangling link too: writing there replaces it.
bool ConfirmReplace(const std::string& title, const std::string& path) {
  QMessageBox box(QMessageBox::Warning, FromUtf8(title),
                  PathToText(path) + QStringLiteral(" already exists.\nDo you want to replace it?"),
                  QMessageBox::Yes | QMessageBox::No, QtPrompts::BoxOwner(nullptr));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// The dialog's text for the chosen file; empty when cancelled.
QString RunFileDialog(QFileDialog& dialog, const std::string& filter, const std::string& defaultExt) {
  dialog.setNameFilters(QtPrompts::NameFilters(filter));
  dialog.setDefaultSuffix(FromUtf8(defaultExt));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

}  // namespace

std::string QtPrompts::OpenFileName(const std::string& title, const std::string& filter,
                                    const std::string& defaultExt) {
  QFileDialog dialog(BoxOwner(nullptr), FromUtf8(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  const QString text = RunFileDialog(dialog, filter, defaultExt);
  return text.isEmpty() ? std::string() : ShownPathOnDisk(text);
}

std::string QtPrompts::SaveFileName(const std::string& title, const std::string& fileName,
                                    const std::string& filter, const std::string& defaultExt) {
  // The preset is known byte for byte: given back unchanged, it is that file, even where a look-alike
  // beside it is shown the same.
  for (std::string preset = fileName, exact = fileName;;) {
    QFileDialog dialog(BoxOwner(nullptr), FromUtf8(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog would ask about the name it shows, which for a name that is not UTF-8 is not the file
    // the path it gives back names: the question is asked below, about that path.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!preset.empty()) PresetSaveName(dialog, preset);
    const QString text = RunFileDialog(dialog, filter, defaultExt);
    if (text.isEmpty()) return std::string();
    const TFolderOnDisk chosen =
        !exact.empty() && text == PathToText(exact) ? TFolderOnDisk{exact, {}} : ShownFileOnDisk(text);
    if (!chosen.Reason.empty()) {
      Error(chosen.Reason, nullptr);
      preset = chosen.Path;
      exact.clear();
      continue;
    }
    if (!IsOnDisk(chosen.Path) || ConfirmReplace(title, chosen.Path)) return chosen.Path;
    // No: the user chooses again, starting from the name refused.
    preset = exact = chosen.Path;
  }
}
