// Opening the window's dialogs.
#include "ui/MainUnit.h"

#include <QDialog>

int TMainForm::ShowOptionsDialog() { return QDialog::Rejected; }
int TMainForm::ShowExcludeDialog() { return QDialog::Rejected; }
int TMainForm::ShowFilterDialog() { return QDialog::Rejected; }
int TMainForm::ShowQuickCheckDialog() { return QDialog::Rejected; }
int TMainForm::ShowCompareFoldersDialog() { return QDialog::Rejected; }
int TMainForm::ShowTagsDialog() { return QDialog::Rejected; }
