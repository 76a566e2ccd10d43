// The exclusions dialog's groups, the settings shown in them and written through as they change.
#include "ui/dialogs/ExcludeUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/settings/SettingsUnit.h"

// The masks the extension group offers, in this order. ShowSettings checks each one that matches a
// stored mask, and OK stores only the checked ones in list order, so only masks from this list can
// come out of the dialog's OK.
const char* const ExcludeMasks[ExcludeMaskCount] = {
    "*.aac", "*.aif", "*.aiff", "*.ac3", "*.ape", "*.flac", "*.m4a", "*.m4p", "*.m4r", "*.mp1",
    "*.mp2", "*.mp3", "*.mp4",  "*.mpa", "*.mpc", "*.ogg",  "*.tta", "*.wav", "*.wma", "*.wv"};

namespace {

// The exclusions are part of the auto-check: F1 opens its page.
constexpr int ExcludeHelpTopic = 1101;

}  // namespace

bool IsAutoCheckExclusionActive(const TSettings& S) {
  // Separators alone ("|") give no word to match.
  const bool anyWord = std::any_of(S.ExcludeFileNameWordsList.begin(), S.ExcludeFileNameWordsList.end(),
                                   [](const std::string& w) { return !w.empty(); });
  const bool words = (S.DoNotMarkFileNames || S.DoNotMarkFolders) && anyWord;
  // A size rule with the limit 0 is off, as the auto-check pass applies it.
  const bool smaller = S.DoNotMarkSmallerFileSize && S.SmallerFileSize > 0;
  const bool bigger = S.DoNotMarkBiggerFileSize && S.BiggerFileSize > 0;
  // The date rules count on their box alone, whatever date they hold, and the extensions count
  // whenever the stored string is not empty, so a box checked with the limit 0 counts for no size
  // rule.
  return !S.ExcludeExt.empty() || words || smaller || bigger || S.DoNotMarkOlderFiles ||
         S.DoNotMarkNewerFiles;
}

// The controls are filled from the settings before the write-through handlers are connected, so
// showing the stored values cannot write anything back into them.
TExcludeForm::TExcludeForm(QWidget* Owner)
    : TDialogBase(Owner, QStringLiteral("Exclude Files From Auto Check"), ExcludeHelpTopic) {
  setObjectName(QStringLiteral("ExcludeForm"));
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  groups->addWidget(CreateExtensionGroup());
  // The stretch factor 1 gives the rules group all the width the extension list does not need.
  groups->addWidget(CreateRulesGroup(), 1);
  layout->addLayout(groups);
  layout->addLayout(OKCancelRow([this] { OKButtonClick(); }));
  FinishLayout(OKButton);
  ShowSettings();
  ConnectWriteThrough();
}

QWidget* TExcludeForm::CreateExtensionGroup() {
  auto* group = new QGroupBox(QStringLiteral(" Do not auto mark file extensions "), this);
  group->setObjectName(QStringLiteral("ExtGroupBox"));
  auto* g = new QVBoxLayout(group);
  ExtCheckListBox = new QListWidget(group);
  ExtCheckListBox->setObjectName(QStringLiteral("ExtCheckListBox"));
  ExtCheckListBox->setAccessibleName(QStringLiteral("Do not auto mark file extensions"));
  // Each mask becomes a checkable item that starts unchecked; ShowSettings then sets its real
  // state from the settings.
  for (const char* mask : ExcludeMasks) {
    auto* item = new QListWidgetItem(QString::fromLatin1(mask), ExtCheckListBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  UncheckAllButton = NewButton(group, QStringLiteral("Uncheck All"), "UncheckAllButton");
  // Unchecking changes only the list: the extensions reach the settings in OKButtonClick, so
  // nothing here is stored before OK.
  connect(UncheckAllButton, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < ExtCheckListBox->count(); ++i) ExtCheckListBox->item(i)->setCheckState(Qt::Unchecked);
  });
  g->addWidget(ExtCheckListBox);
  g->addWidget(UncheckAllButton);
  return group;
}

QWidget* TExcludeForm::CreateRulesGroup() {
  auto* group = new QGroupBox(QStringLiteral(" Do not auto mark files with: "), this);
  group->setObjectName(QStringLiteral("RulesGroupBox"));
  auto* g = new QGridLayout(group);
  // Rows 0 to 3 hold the size and date rules in three columns (box, limit, unit); the name rule
  // takes rows 4 to 7 below them.
  Smaller = AddSizeRule(g, 0, QStringLiteral("File size smaller than:"), "DoNotMarkSmallerFileSize",
                        "SmallerFileSize", "SmallerFileSizeType");
  Bigger = AddSizeRule(g, 1, QStringLiteral("File size bigger than:"), "DoNotMarkBiggerFileSize",
                       "BiggerFileSize", "BiggerFileSizeType");
  Older = AddDateRule(g, 2, QStringLiteral("Files older than:"), "DoNotMarkOlderFiles", "OlderFilesDateTime");
  Newer = AddDateRule(g, 3, QStringLiteral("Files newer than:"), "DoNotMarkNewerFiles", "NewerFilesDateTime");
  DoNotMarkFileNames =
      new QCheckBox(QStringLiteral("File names containing (separate the words with | )"), group);
  DoNotMarkFileNames->setObjectName(QStringLiteral("DoNotMarkFileNames"));
  ExcludeFileNameWords = new QLineEdit(group);
  ExcludeFileNameWords->setObjectName(QStringLiteral("ExcludeFileNameWords"));
  ExcludeFileNameWords->setAccessibleName(QStringLiteral("File name words"));
  DoNotMarkFolders = new QCheckBox(QStringLiteral("Match full path"), group);
  DoNotMarkFolders->setObjectName(QStringLiteral("DoNotMarkFolders"));
  // Spanning the three columns lines the name rule up under the whole width of the size rows.
  g->addWidget(DoNotMarkFileNames, 4, 0, 1, 3);
  g->addWidget(ExcludeFileNameWords, 5, 0, 1, 3);
  g->addWidget(DoNotMarkFolders, 6, 0, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Note: You can use wildcards, e.g. Track??? or Track*"), group), 7,
               0, 1, 3);
  return group;
}

void TExcludeForm::ShowSettings() {
  const TSettings& s = *Settings;
  for (int i = 0; i < ExtCheckListBox->count(); ++i) {
    const QString mask = ExtCheckListBox->item(i)->text();
    // The match ignores case, so a stored "*.MP3" checks the item "*.mp3".
    const bool on =
        std::any_of(s.ExcludeExtList.begin(), s.ExcludeExtList.end(), [&mask](const std::string& m) {
          return mask.compare(QString::fromStdString(m), Qt::CaseInsensitive) == 0;
        });
    ExtCheckListBox->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  ShowSizeRule(Smaller, s.DoNotMarkSmallerFileSize, s.SmallerFileSize, s.SmallerFileSizeType);
  ShowSizeRule(Bigger, s.DoNotMarkBiggerFileSize, s.BiggerFileSize, s.BiggerFileSizeType);
  ShowDateRule(Older, s.DoNotMarkOlderFiles, s.OlderFilesDate64);
  ShowDateRule(Newer, s.DoNotMarkNewerFiles, s.NewerFilesDate64);
  SetCheckedQuietly(DoNotMarkFileNames, s.DoNotMarkFileNames);
  ExcludeFileNameWords->setText(QString::fromStdString(s.ExcludeFileNameWords));
  SetCheckedQuietly(DoNotMarkFolders, s.DoNotMarkFolders);
  // The words and "Match full path" follow the name box only; the folder box keeps its own stored
  // state while they are disabled.
  EnableNameRule(s.DoNotMarkFileNames);
}

void TExcludeForm::EnableNameRule(bool On) {
  ExcludeFileNameWords->setEnabled(On);
  DoNotMarkFolders->setEnabled(On);
}

// The bindings refer to fields of *Settings, so every change of a rule control lands in the
// settings at once; no step in this dialog undoes them.
void TExcludeForm::ConnectWriteThrough() {
  TSettings* s = Settings;
  BindSizeRule(
      this, Smaller, s->DoNotMarkSmallerFileSize, [s](int v) { s->SmallerFileSize = v; },
      s->SmallerFileSizeType);
  BindSizeRule(
      this, Bigger, s->DoNotMarkBiggerFileSize, [s](int v) { s->BiggerFileSize = v; }, s->BiggerFileSizeType);
  BindDateRule(this, Older, s->DoNotMarkOlderFiles, s->OlderFilesDate64);
  BindDateRule(this, Newer, s->DoNotMarkNewerFiles, s->NewerFilesDate64);
  // The handler hangs on clicked, which Qt emits only for the user's click and not for setChecked,
  // so ShowSettings runs none of these handlers.
  connect(DoNotMarkFileNames, &QCheckBox::clicked, this, [this, s](bool checked) {
    s->DoNotMarkFileNames = checked;
    EnableNameRule(checked);
  });
  // Turning the name box off leaves DoNotMarkFolders as it was, and IsAutoCheckExclusionActive
  // still counts it in that state.
  connect(DoNotMarkFolders, &QCheckBox::clicked, this, [s](bool checked) { s->DoNotMarkFolders = checked; });
}

// The extensions and the words are taken only here: the checked masks joined with "|" and the
// words with their outer blanks trimmed. Save then writes them together with the rules already
// written through.
void TExcludeForm::OKButtonClick() {
  Settings->SetExcludeExt(CheckedMasks(ExtCheckListBox));
  Settings->SetExcludeFileNameWords(TrimBlanks(ExcludeFileNameWords->text().toStdString()));
  Settings->Save();
  accept();
}
