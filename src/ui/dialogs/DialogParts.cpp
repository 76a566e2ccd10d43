// The shared size and date rules, the file rules block, date conversions and the folder picker.
#include "ui/dialogs/DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolTip>
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/settings/SettingsUnit.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/widgets/PathText.h"

namespace {

// Day zero of the program's double dates: the whole part counts days from it and the fraction is
// the time of day, so 1.5 is 1899-12-31 12:00.
const QDate Epoch(1899, 12, 30);

// Created on first use and empty until InstallFolderPicker sets it; while it is empty, PickFolders
// opens the folder browser.
TFolderPicker& CurrentPicker() {
  static TFolderPicker picker;
  return picker;
}

// Chosen is left untouched on Cancel; an empty StartFolder leaves the browser's own starting
// point.
bool BrowseForFolders(QWidget* Owner, const std::string& StartFolder, std::vector<std::string>& Chosen) {
  TBrowseForFoldersForm browser(Owner);
  if (!StartFolder.empty()) browser.SetStartFolder(StartFolder);
  if (browser.exec() != QDialog::Accepted) return false;
  Chosen = browser.GetFolders();
  return true;
}

// Hints of one list: the entry under the mouse, when its text does not fit.
class TWideEntryHints : public QObject {
 public:
  // The list is the parent, so the filter is deleted with it.
  explicit TWideEntryHints(QListWidget* List) : QObject(List), FList(List) {}

 protected:
  // Every tooltip event on the viewport is eaten, so only this hint ever shows. For example, an
  // entry 300 pixels wide in a 250-pixel viewport gets its full text as a tooltip, while a fitting
  // entry, or empty space, hides any tooltip still showing.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() != QEvent::ToolTip) return false;
    const auto* help = static_cast<QHelpEvent*>(Event);
    const QListWidgetItem* item = FList->itemAt(help->pos());
    const int width = item ? FList->fontMetrics().horizontalAdvance(item->text()) : 0;
    if (item && width > FList->viewport()->width())
      QToolTip::showText(help->globalPos(), item->text(), FList->viewport());
    else
      QToolTip::hideText();
    return true;
  }

 private:
  QListWidget* FList;
};

}  // namespace

QPushButton* NewButton(QWidget* Parent, const QString& Caption, const char* Name) {
  return Named(new QPushButton(Caption, Parent), Name);
}

// The stretch comes first so the buttons sit at the right; the row has no parent until the caller
// adds it to a layout.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> Buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : Buttons) row->addWidget(b);
  return row;
}

// ---- dates

QDateTime FirstPickerDateTime() { return QDateTime(Epoch, QTime(0, 0), Qt::UTC); }

// The upper bound both for the pickers and for DateTimeToQt's clamp.
QDateTime LastPickerDateTime() { return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC); }

// Non-finite values become now; the rest are clamped to the picker range, so negatives show the
// epoch. Tracing 1.5: days is 1, ms is 43200000, giving 1899-12-31 12:00 UTC. A fraction that
// rounds up to a full day carries over through addMSecs.
QDateTime DateTimeToQt(double Value) {
  if (!std::isfinite(Value)) Value = NowDateTime();
  Value = std::clamp(Value, 0.0, QtToDateTime(LastPickerDateTime()));
  const double days = std::floor(Value);
  const auto ms = static_cast<qint64>(std::llround((Value - days) * 86400000.0));
  return QDateTime(Epoch.addDays(static_cast<qint64>(days)), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

// The inverse of DateTimeToQt, to the millisecond: 1899-12-31 12:00 gives 1 + 43200000 / 86400000
// = 1.5.
double QtToDateTime(const QDateTime& Value) {
  return static_cast<double>(Epoch.daysTo(Value.date())) + Value.time().msecsSinceStartOfDay() / 86400000.0;
}

// ---- size and date rules

QComboBox* NewUnitList(QWidget* Parent, const char* Name) {
  // An item's index is the TSizeUnit value: ShowSizeRule selects by it and BindSizeRule casts the
  // index back.
  auto* unit = new QComboBox(Parent);
  unit->setObjectName(QString::fromLatin1(Name));
  unit->addItems({QStringLiteral("Bytes"), QStringLiteral("KBytes"), QStringLiteral("MBytes")});
  return unit;
}

// No signal of the box fires while it shows a stored value, so handlers bound to it do not write
// the value back.
void SetCheckedQuietly(QCheckBox* Box, bool On) {
  const QSignalBlocker block(Box);
  Box->setChecked(On);
}

// One grid row holds the box, limit and unit in columns 0 to 2; the limit takes any non-negative
// int.
TSizeRule AddSizeRule(QGridLayout* Grid, int Row, const QString& Caption, const char* BoxName,
                      const char* LimitName, const char* UnitName) {
  QWidget* parent = Grid->parentWidget();
  TSizeRule rule;
  rule.Box = new QCheckBox(Caption, parent);
  rule.Box->setObjectName(QString::fromLatin1(BoxName));
  rule.Limit = new QSpinBox(parent);
  rule.Limit->setObjectName(QString::fromLatin1(LimitName));
  rule.Limit->setRange(0, INT_MAX);
  rule.Limit->setAccessibleName(Caption + QStringLiteral(" size"));
  rule.Unit = NewUnitList(parent, UnitName);
  rule.Unit->setAccessibleName(Caption + QStringLiteral(" unit"));
  Grid->addWidget(rule.Box, Row, 0);
  Grid->addWidget(rule.Limit, Row, 1);
  Grid->addWidget(rule.Unit, Row, 2);
  return rule;
}

void EnableSizeRule(const TSizeRule& Rule, bool On) {
  Rule.Limit->setEnabled(On);
  Rule.Unit->setEnabled(On);
}

// The spin box holds only an int, so a stored limit of 5000000000 shows as INT_MAX. A unit past
// the list's end selects no item. Signals stay blocked, so the bound settings are not rewritten.
void ShowSizeRule(const TSizeRule& Rule, bool On, std::int64_t Limit, TSizeUnit Unit) {
  SetCheckedQuietly(Rule.Box, On);
  EnableSizeRule(Rule, On);
  const QSignalBlocker blockLimit(Rule.Limit);
  Rule.Limit->setValue(static_cast<int>(std::clamp<std::int64_t>(Limit, 0, INT_MAX)));
  const QSignalBlocker blockUnit(Rule.Unit);
  Rule.Unit->setCurrentIndex(Unit < Rule.Unit->count() ? Unit : -1);
}

TDateRule AddDateRule(QGridLayout* Grid, int Row, const QString& Caption, const char* BoxName,
                      const char* PickerName) {
  QWidget* parent = Grid->parentWidget();
  TDateRule rule;
  rule.Box = new QCheckBox(Caption, parent);
  rule.Box->setObjectName(QString::fromLatin1(BoxName));
  rule.Picker = new QDateTimeEdit(parent);
  rule.Picker->setObjectName(QString::fromLatin1(PickerName));
  rule.Picker->setAccessibleName(Caption + QStringLiteral(" date"));
  // The pickers show wall-clock fields as stored; no time zone may move them.
  rule.Picker->setTimeSpec(Qt::UTC);
  rule.Picker->setDateTimeRange(FirstPickerDateTime(), LastPickerDateTime());
  rule.Picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
  rule.Picker->setCalendarPopup(true);
  Grid->addWidget(rule.Box, Row, 0);
  // The picker spans columns 1 and 2, the width of a size rule's limit and unit.
  Grid->addWidget(rule.Picker, Row, 1, 1, 2);
  return rule;
}

// Goes through DateTimeToQt, so a non-finite date shows now and an out-of-range one shows the
// nearest bound.
void ShowDateRule(const TDateRule& Rule, bool On, double Date) {
  SetCheckedQuietly(Rule.Box, On);
  Rule.Picker->setEnabled(On);
  const QSignalBlocker block(Rule.Picker);
  Rule.Picker->setDateTime(DateTimeToQt(Date));
}

// The rows are fixed at 0 smaller, 1 bigger, 2 older, 3 newer; Captions and BoxNames must follow
// that order, while the other widget names are the same for every caller.
TFileRules AddFileRules(QGridLayout* Grid, const std::array<const char*, 4>& Captions,
                        const std::array<const char*, 4>& BoxNames) {
  const auto caption = [&Captions](int i) {
    return QString::fromLatin1(Captions[static_cast<std::size_t>(i)]);
  };
  TFileRules rules;
  rules.Smaller = AddSizeRule(Grid, 0, caption(0), BoxNames[0], "SmallerFileSize", "SmallerFileSizeType");
  rules.Bigger = AddSizeRule(Grid, 1, caption(1), BoxNames[1], "BiggerFileSize", "BiggerFileSizeType");
  rules.Older = AddDateRule(Grid, 2, caption(2), BoxNames[2], "OlderFilesDateTime");
  rules.Newer = AddDateRule(Grid, 3, caption(3), BoxNames[3], "NewerFilesDateTime");
  return rules;
}

// On and Unit are captured by reference and must outlive Context, which ends the connections when
// it is destroyed. The box is bound to clicked and the unit to activated, both of which fire only
// for the user, and the limit's valueChanged is blocked by ShowSizeRule.
void BindSizeRule(QObject* Context, const TSizeRule& Rule, bool& On, std::function<void(int)> SetLimit,
                  TSizeUnit& Unit) {
  QObject::connect(Rule.Box, &QCheckBox::clicked, Context, [Rule, &On](bool checked) {
    On = checked;
    EnableSizeRule(Rule, checked);
  });
  QObject::connect(Rule.Limit, &QSpinBox::valueChanged, Context, std::move(SetLimit));
  QObject::connect(Rule.Unit, &QComboBox::activated, Context,
                   [&Unit](int index) { Unit = static_cast<TSizeUnit>(index); });
}

// Date and On are captured by reference like BindSizeRule's; each change of the picker stores the
// double date at once.
void BindDateRule(QObject* Context, const TDateRule& Rule, bool& On, double& Date) {
  QObject::connect(Rule.Box, &QCheckBox::clicked, Context, [Rule, &On](bool checked) {
    On = checked;
    Rule.Picker->setEnabled(checked);
  });
  QObject::connect(Rule.Picker, &QDateTimeEdit::dateTimeChanged, Context,
                   [&Date](const QDateTime& value) { Date = QtToDateTime(value); });
}

// ---- extension masks

TExtensionGroup::TExtensionGroup(QWidget* Parent, const QString& Caption, const QString& ListName)
    : QGroupBox(Caption, Parent) {
  setObjectName(QStringLiteral("ExtGroupBox"));
  auto* g = new QGridLayout(this);
  auto* label = new QLabel(QStringLiteral("Extension (in format *.ext): "), this);
  ExtEdit = Named(new QLineEdit(this), "ExtEdit");
  label->setBuddy(ExtEdit);
  ExtEdit->setAccessibleName(QStringLiteral("Extension"));
  AddButton = NewButton(this, QStringLiteral("Add"), "AddButton");
  ExtCheckListBox = Named(new QListWidget(this), "ExtCheckListBox");
  ExtCheckListBox->setAccessibleName(ListName);
  g->addWidget(label, 0, 0, 1, 2);
  g->addWidget(ExtEdit, 1, 0);
  g->addWidget(AddButton, 1, 1);
  g->addWidget(ExtCheckListBox, 2, 0, 1, 2);
  connect(AddButton, &QPushButton::clicked, this,
          [this] { AddExtensionMask(ExtCheckListBox, ExtEdit->text()); });
  ExtEdit->installEventFilter(this);
  ExtCheckListBox->installEventFilter(this);
}

// Enter in the edit is consumed even when the mask is rejected, so it never reaches the dialog's
// default button; Delete in the list removes its current entry.
bool TExtensionGroup::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(Event)->key();
  if (Watched == ExtEdit && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    AddExtensionMask(ExtCheckListBox, ExtEdit->text());
    return true;
  }
  if (Watched == ExtCheckListBox && key == Qt::Key_Delete) {
    DeleteCurrentItem(ExtCheckListBox);
    return true;
  }
  return false;
}

// A mask is kept only when it is trimmed to at least three characters, starts with "*." and has no
// "|", the separator CheckedMasks joins with. "*.mp3" is added checked; "*.", "*.a|b" and "*.MP3"
// beside "*.mp3" (compared without regard to case) are refused.
bool AddExtensionMask(QListWidget* List, const QString& Text) {
  const QString mask = Text.trimmed();
  if (mask.size() < 3 || !mask.startsWith(QStringLiteral("*.")) || mask.contains(QLatin1Char('|')))
    return false;
  for (int i = 0; i < List->count(); ++i)
    if (List->item(i)->text().compare(mask, Qt::CaseInsensitive) == 0) return false;
  auto* item = new QListWidgetItem(mask, List);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Checked);
  return true;
}

// Checked is asked once per mask; masks are listed as given, duplicates included, with the list's
// signals blocked.
void FillMaskList(QListWidget* List, const std::vector<std::string>& Masks,
                  const std::function<bool(const std::string&)>& Checked) {
  const QSignalBlocker block(List);
  List->clear();
  for (const auto& m : Masks) {
    auto* item = new QListWidgetItem(QString::fromStdString(m), List);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Checked(m) ? Qt::Checked : Qt::Unchecked);
  }
}

// Two ticked entries give "*.mp3|*.wav"; none gives an empty string.
std::string CheckedMasks(const QListWidget* List) {
  std::string joined;
  for (int i = 0; i < List->count(); ++i) {
    if (List->item(i)->checkState() != Qt::Checked) continue;
    if (!joined.empty()) joined += '|';
    joined += List->item(i)->text().toStdString();
  }
  return joined;
}

void DeleteCurrentItem(QListWidget* List) {
  if (List->currentRow() >= 0) delete List->takeItem(List->currentRow());
}

// ---- folders

std::string WithOneTrailingSlash(std::string Folder) {
  while (Folder.size() > 1 && Folder.back() == '/' && Folder[Folder.size() - 2] == '/') Folder.pop_back();
  // After the loop drops repeated trailing slashes ("a///" becomes "a/", "//" becomes "/"), one
  // slash is added when missing; an empty text stays empty.
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return Folder;
}

TFolderOnDisk TypedFolder(const QLineEdit* Edit, TFolderUse Use) {
  return FolderOnDisk(EditPath(Edit), Use, ShowsItsPath(Edit));
}

// Each folder is normalized before the exact-text test, and listed grows as it goes, so a folder
// repeated in Folders is added once; empty entries are skipped.
void AddFolders(QListWidget* List, const std::vector<std::string>& Folders) {
  std::vector<std::string> listed = ListPaths(List);
  for (const auto& f : Folders) {
    const std::string folder = WithOneTrailingSlash(f);
    if (folder.empty() || std::find(listed.begin(), listed.end(), folder) != listed.end()) continue;
    AddPathItem(List, folder);
    listed.push_back(folder);
  }
}

// The browser starts at the current entry, or at LastFolder when that still exists; LastFolder
// moves to the last chosen folder only when something is chosen.
void AddFoldersFromBrowser(QWidget* Owner, QListWidget* List, std::string& LastFolder) {
  std::string start = List->currentItem() ? ItemPath(List->currentItem()) : std::string();
  if (IsExistingFolder(LastFolder)) start = LastFolder;
  std::vector<std::string> chosen;
  if (!PickFolders(Owner, start, chosen) || chosen.empty()) return;
  AddFolders(List, chosen);
  LastFolder = WithOneTrailingSlash(chosen.back());
}

// Rows are removed from the highest down so that removing one does not shift the rows still to
// remove. With rows 2 and 5 of 7, row 5 then row 2 goes, and rows.back() (2) becomes current: the
// entry that followed the first removed row, or the last entry if none did.
void RemoveSelectedFolders(QListWidget* List) {
  if (!List->currentItem()) return;
  std::vector<int> rows;
  for (const QListWidgetItem* item : List->selectedItems()) rows.push_back(List->row(item));
  if (rows.empty()) return;
  std::sort(rows.rbegin(), rows.rend());
  for (int row : rows) delete List->takeItem(row);
  if (List->count() == 0) return;
  const int next = std::min(rows.back(), List->count() - 1);
  List->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
}

// LastFolder is captured by reference and must outlive the group; errors from the browser show
// over the group's window.
TFolderGroup::TFolderGroup(QWidget* Parent, const QString& Caption, const QString& ListName,
                           std::string& LastFolder)
    : QGroupBox(Caption, Parent) {
  setObjectName(QStringLiteral("FoldersGroupBox"));
  Grid = new QGridLayout(this);
  FoldersListBox = Named(new QListWidget(this), "FoldersListBox");
  FoldersListBox->setAccessibleName(ListName);
  FoldersListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FoldersListBox->setMaximumHeight(100);
  ShowWideEntryHints(FoldersListBox);
  AddFolderButton = NewButton(this, QStringLiteral("Add"), "AddFolderButton");
  RemoveFolderButton = NewButton(this, QStringLiteral("Remove"), "RemoveFolderButton");
  Grid->addWidget(FoldersListBox, 0, 0, 3, 1);
  Grid->addWidget(AddFolderButton, 0, 1);
  Grid->addWidget(RemoveFolderButton, 1, 1);
  Grid->setColumnStretch(0, 1);
  connect(AddFolderButton, &QPushButton::clicked, this, [this, &LastFolder] {
    Guarded(window(), [this, &LastFolder] { AddFoldersFromBrowser(window(), FoldersListBox, LastFolder); });
  });
  connect(RemoveFolderButton, &QPushButton::clicked, this, [this] { RemoveSelectedFolders(FoldersListBox); });
  FoldersListBox->installEventFilter(this);
}

// Delete on the list removes its selection, as the Remove button does.
bool TFolderGroup::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FoldersListBox || Event->type() != QEvent::KeyPress ||
      static_cast<QKeyEvent*>(Event)->key() != Qt::Key_Delete)
    return false;
  RemoveSelectedFolders(FoldersListBox);
  return true;
}

// The hint filter is parented to the list, so it is freed with it.
void ShowWideEntryHints(QListWidget* List) {
  List->viewport()->installEventFilter(new TWideEntryHints(List));
}

bool PickFolders(QWidget* Owner, const std::string& StartFolder, std::vector<std::string>& Chosen) {
  const TFolderPicker& picker = CurrentPicker();
  return picker ? picker(Owner, StartFolder, Chosen) : BrowseForFolders(Owner, StartFolder, Chosen);
}

// The previous picker is returned so the caller can put it back; installing an empty picker brings
// the folder browser back.
TFolderPicker InstallFolderPicker(TFolderPicker Picker) {
  TFolderPicker old = std::move(CurrentPicker());
  CurrentPicker() = std::move(Picker);
  return old;
}
