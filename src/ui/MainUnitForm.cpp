// The main window's components with their captions, hints, shortcuts and fixed items.
#include <QAction>
#include <QActionEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/DupGridDelegate.h"
#include "ui/DupGridView.h"
#include "ui/MainUnit.h"
#include "ui/player/PreviewPage.h"
#include "ui/widgets/FileIconProvider.h"
#include "ui/widgets/FlipPanel.h"
#include "ui/widgets/HandlerGuards.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/RowTableView.h"
#include "ui/widgets/ViewAccessibility.h"

namespace {

QAction* NewAction(QObject* owner, const char* name, const QString& caption,
                   const QKeySequence& shortcut = {}) {
  // The action is named and owned by owner. A shortcut is set only when one is given, so the
  // default leaves the action with none.
  auto* a = Named(new QAction(caption, owner), name);
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  return a;
}

QComboBox* PickList(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = Named(new QComboBox(parent), name);
  c->addItems(items);
  c->setEditable(false);
  // Long items must not set the window's smallest width.
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // With the policy above, the combo asks for room for about 10 characters plus an icon, however
  // long its items are.
  c->setMinimumContentsLength(10);
  return c;
}

// The scan button stays on as Start and as Stop, whatever its action's state (a press on an action
// that is off does nothing): a focused button going off would hand the focus down the tab chain.
class TScanButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  // Only ActionChanged events of the button's own default action are intercepted; every other
  // event goes to QToolButton unchanged. For the intercepted case only the text, icon and tooltip
  // are copied, so the action's enabled state never reaches the button. iconText falls back to the
  // action's text when no separate icon text is set.
  void actionEvent(QActionEvent* Event) override {
    const QAction* action = defaultAction();
    if (Event->type() != QEvent::ActionChanged || Event->action() != action) {
      QToolButton::actionEvent(Event);
      return;
    }
    setText(action->iconText());
    setIcon(action->icon());
    setToolTip(action->toolTip());
  }
};

QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& caption) {
  // The button is flat until hovered (auto-raise), and shows only the caption it is given.
  auto* b = Named(new QToolButton(parent), name);
  b->setText(caption);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

void TMainForm::CreateMenusAndActions() {
  ActionStartScan = NewAction(this, "ActionStartScan", QStringLiteral("Start Scan"));
  ActionStopScan = NewAction(this, "ActionStopScan", QStringLiteral("Stop Scan"));
  // No scan runs at start, so Stop begins disabled.
  ActionStopScan->setEnabled(false);
  ActionNewScan =
      NewAction(this, "ActionNewScan", QStringLiteral("New Project"), QKeySequence(QStringLiteral("Ctrl+N")));
  ActionOpenProject = NewAction(this, "ActionOpenProject", QStringLiteral("Open Project"),
                                QKeySequence(QStringLiteral("Ctrl+O")));
  ActionSaveProject = NewAction(this, "ActionSaveProject", QStringLiteral("Save Project"),
                                QKeySequence(QStringLiteral("Ctrl+S")));
  ActionSaveAsProject = NewAction(this, "ActionSaveAsProject", QStringLiteral("Save As"));
  ActionOptions = NewAction(this, "ActionOptions", QStringLiteral("Options..."));
  ActionCopyTags = NewAction(this, "ActionCopyTags", QStringLiteral("Copy Tags"),
                             QKeySequence(QStringLiteral("Ctrl+Shift+C")));
  ActionPasteTags = NewAction(this, "ActionPasteTags", QStringLiteral("Paste Tags"),
                              QKeySequence(QStringLiteral("Ctrl+Shift+V")));
  ActionSaveTags = NewAction(this, "ActionSaveTags", QStringLiteral("Save File"),
                             QKeySequence(QStringLiteral("Ctrl+Shift+W")));
  // Added to the window so that their shortcuts work anywhere in it, including for those not
  // placed in any menu here.
  addActions(
      {ActionStartScan, ActionStopScan, ActionOptions, ActionCopyTags, ActionPasteTags, ActionSaveTags});

  MenuFile = Named(menuBar()->addMenu(QStringLiteral("&File")), "MenuFile");
  // The menu item copies the action's caption and shortcut and forwards its trigger. The actions'
  // own shortcuts are cleared further down: one key sequence held by two active actions is
  // ambiguous in Qt and triggers neither.
  MenuFileNewScan = MenuFile->addAction(ActionNewScan->text());
  MenuFileNewScan->setObjectName(QStringLiteral("MenuFileNewScan"));
  MenuFileNewScan->setShortcut(ActionNewScan->shortcut());
  MenuFileNewScan->setToolTip(QStringLiteral("New"));
  connect(MenuFileNewScan, &QAction::triggered, ActionNewScan, &QAction::trigger);
  // The item's caption differs from the action's text (it adds "..."), but it borrows the action's
  // shortcut.
  MenuFileOpenProject = MenuFile->addAction(QStringLiteral("Open Project..."));
  MenuFileOpenProject->setObjectName(QStringLiteral("MenuFileOpenProject"));
  MenuFileOpenProject->setShortcut(ActionOpenProject->shortcut());
  connect(MenuFileOpenProject, &QAction::triggered, ActionOpenProject, &QAction::trigger);
  MenuFileSaveProject = MenuFile->addAction(ActionSaveProject->text());
  MenuFileSaveProject->setObjectName(QStringLiteral("MenuFileSaveProject"));
  MenuFileSaveProject->setShortcut(ActionSaveProject->shortcut());
  connect(MenuFileSaveProject, &QAction::triggered, ActionSaveProject, &QAction::trigger);
  // Save As has no shortcut; the item only forwards to ActionSaveAsProject.
  SaveProjectAs1 = MenuFile->addAction(QStringLiteral("Save Project As..."));
  SaveProjectAs1->setObjectName(QStringLiteral("SaveProjectAs1"));
  SaveProjectAs1->setToolTip(QStringLiteral("Save Project As"));
  connect(SaveProjectAs1, &QAction::triggered, ActionSaveAsProject, &QAction::trigger);
  // Shortcuts live on the menu items; the actions keep theirs only as the captions' source.
  for (QAction* a : {ActionNewScan, ActionOpenProject, ActionSaveProject}) a->setShortcut({});
  // The Reopen submenu is created empty here.
  MenuFileReopen = Named(MenuFile->addMenu(QStringLiteral("Reopen")), "MenuFileReopen");
  MenuFile->addSeparator();
  // Its triggered signal is connected in ConnectDialogCommands to CompareFoldersClick, which opens
  // the compare-folders dialog.
  CompareFolders1 = Named(MenuFile->addAction(QStringLiteral("Compare Folders...")), "CompareFolders1");
  MenuFileOptions = Named(MenuFile->addAction(ActionOptions->text()), "MenuFileOptions");
  // The menu item goes through ActionOptions, so the menu, the tool-bar button and the action's
  // shortcut all reach one handler.
  connect(MenuFileOptions, &QAction::triggered, ActionOptions, &QAction::trigger);
  MenuFile->addSeparator();
  MenuFileExit = Named(MenuFile->addAction(QStringLiteral("Exit")), "MenuFileExit");
  connect(MenuFileExit, &QAction::triggered, this, &TMainForm::MenuFileExitClick);

  // The help items are only created here; none of them is connected in this function.
  MenuHelp = Named(menuBar()->addMenu(QStringLiteral("&Help")), "MenuHelp");
  MenuHelpHelp = Named(MenuHelp->addAction(QStringLiteral("Help")), "MenuHelpHelp");
  MenuHelpHelp->setShortcut(QKeySequence(Qt::Key_F1));
  MenuHelp->addSeparator();
  MenuHelpGoToHomepage = Named(MenuHelp->addAction(QStringLiteral("Go To Homepage")), "MenuHelpGoToHomepage");
  MenuHelpTellAFriend = Named(MenuHelp->addAction(QStringLiteral("Tell A Friend")), "MenuHelpTellAFriend");
  MenuHelpSupport = Named(MenuHelp->addAction(QStringLiteral("Support")), "MenuHelpSupport");
  MenuHelpFAQ = Named(MenuHelp->addAction(QStringLiteral("FAQ (Frequently Asked Questions)")), "MenuHelpFAQ");
  MenuHelp->addSeparator();
  MenuHelpAbout = Named(MenuHelp->addAction(QStringLiteral("About")), "MenuHelpAbout");
}

// Builds the fixed tool bar from the actions made in CreateMenusAndActions, which must already
// exist.
void TMainForm::CreateToolBar() {
  ToolBar = Named(addToolBar(QStringLiteral("ToolBar")), "ToolBar");
  ToolBar->setMovable(false);
  // 32-pixel icons with the caption under each one; every button repeats the text-under-icon style
  // because it is a separately made QToolButton.
  ToolBar->setIconSize(QSize(32, 32));
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  const auto button = [this](const char* name, QAction* action, const QString& caption) {
    auto* b = Named(new QToolButton(ToolBar), name);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    // A button of an action takes its tooltip from the action; the others say their caption, so that
    // every button of the bar has a description for screen readers.
    if (action) {
      // With a default action, the button's text, icon and enabled state follow the action.
      b->setDefaultAction(action);
    } else {
      b->setText(caption);
      b->setToolTip(caption);
    }
    ToolBar->addWidget(b);
    return b;
  };
  NewScanToolButton = button("NewScanToolButton", ActionNewScan, {});
  OpenToolButton = button("OpenToolButton", ActionOpenProject, {});
  SaveToolButton = button("SaveToolButton", ActionSaveProject, {});
  ToolBar->addSeparator();
  // No action of its own; ConnectFolderControls connects its clicks to AddFolderButtonClick.
  AddFolderToolButton = button("AddFolderToolButton", nullptr, QStringLiteral("Add Folder"));
  StartScanToolButton = button("StartScanToolButton", ActionStartScan, {});
  PauseToolButton = button("PauseToolButton", nullptr, QStringLiteral("Pause"));
  // Starts disabled, like PauseTrayMenu.
  PauseToolButton->setEnabled(false);
  ToolBar->addSeparator();
  FilterToolButton = button("FilterToolButton", nullptr, QStringLiteral("Filter is OFF"));
  // Checkable because the pressed state shows the filter switch. SetFilterSwitch in the dialogs
  // file sets it with its signal blocked, and toggled runs FilterToolButtonClick.
  FilterToolButton->setCheckable(true);
  // The caption tells whether the filter is on; the tooltip what the button is.
  FilterToolButton->setToolTip(QStringLiteral("Filter"));
  AutoCheckToolButton = button("AutoCheckToolButton", nullptr, QStringLiteral("Auto Check"));
  QuickCheckToolButton = button("QuickCheckToolButton", nullptr, QStringLiteral("Quick Check"));
  ToolBar->addSeparator();
  OptionsToolButton = button("OptionsToolButton", ActionOptions, {});
  HelpToolButton = button("HelpToolButton", nullptr, QStringLiteral("Help"));
}

void TMainForm::CreateLeftPanel() {
  LeftPanel = Named(new QWidget(MainPanel), "LeftPanel");
  auto* layout = new QVBoxLayout(LeftPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // A label used as the heading above the duplicates grid.
  DupListPanel = Named(new QLabel(QStringLiteral("Duplicates"), LeftPanel), "DupListPanel");
  QFont bold = DupListPanel->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  DupListPanel->setFont(bold);
  DupListPanel->setAlignment(Qt::AlignCenter);
  // Word wrap lets a long summary use a second line instead of being cut off.
  DupListPanel->setWordWrap(true);  // the summary takes a second line rather than losing its end
  DupListPanel->setFrameShape(QFrame::StyledPanel);
  DupListPanel->setMinimumHeight(24);
  layout->addWidget(DupListPanel);

  DupGrid = Named(new TDupGridView(LeftPanel), "DupGrid");
  DupGrid->setAccessibleName(QStringLiteral("Duplicates"));
  // The row numbers are drawn in the name column; assistive tools get them as row headers.
  DupGrid->setProperty(ViewAccessibility::RowHeadersProperty, true);
  // The model and the delegate are children of the grid, so they are destroyed with it.
  DupGridModel = Named(new TDupGridModel(DupGrid), "DupGridModel");
  DupGrid->setModel(DupGridModel);
  DupGridDelegate = Named(new TDupGridDelegate(DupGridModel, DupGrid), "DupGridDelegate");
  DupGrid->setItemDelegate(DupGridDelegate);
  DupGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  DupGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  DupGrid->setSortingEnabled(false);  // a header click sorts through the window's own handler
  DupGrid->setWordWrap(false);
  DupGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DupGrid->horizontalHeader()->setSectionsMovable(true);
  DupGrid->horizontalHeader()->setSectionsClickable(true);
  DupGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  DupGrid->horizontalHeader()->setHighlightSections(false);
  DupGrid->horizontalHeader()->setFixedHeight(20);
  // The vertical header is hidden, but its section size still sets the 18-pixel row height. Fixed
  // mode stops the user from resizing rows.
  DupGrid->verticalHeader()->hide();
  DupGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  DupGrid->verticalHeader()->setDefaultSectionSize(18);
  DupGrid->verticalHeader()->setMinimumSectionSize(8);
  DupGrid->setAlternatingRowColors(false);
  // Stretch factor 1 gives the grid all height not taken by the heading, the splitter and the
  // fixed-height bottom panel.
  layout->addWidget(DupGrid, 1);
  // Needs DupGrid to exist, since its items are added to the grid and the menu is parented to it.
  CreateDupGridPopupMenu();

  BottomPanel = Named(new QWidget(LeftPanel), "BottomPanel");
  // The bottom panel has a fixed 190-pixel height; the splitter above it in the layout sits
  // between it and the grid.
  BottomPanel->setFixedHeight(190);
  HorzSplitter = Named(new TSplitter(TAlign::alBottom, 5, BottomPanel, LeftPanel), "HorzSplitter");
  HorzSplitter->Beveled = true;
  layout->addWidget(HorzSplitter);
  layout->addWidget(BottomPanel);
  // The pages are laid out into BottomPanel, so the panel must be created first.
  CreateBottomPages();
  // Connections are made last, once the grid, its model and its popup menu all exist.
  ConnectDupGrid();
}

void TMainForm::CreateDupGridPopupMenu() {
  DupGridPopupMenu = Named(new QMenu(DupGrid), "DupGridPopupMenu");
  // The items' shortcuts work while the grid has the focus, as the menu belongs to the grid.
  const auto item = [this](QMenu* menu, const char* name, const QString& caption,
                           const QKeySequence& keys = {}) {
    // Each item goes both into its menu and onto the grid, and is limited to the grid and its
    // children.
    QAction* a = Named(menu->addAction(caption), name);
    a->setShortcut(keys);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    DupGrid->addAction(a);
    return a;
  };
  OpenMenu = item(DupGridPopupMenu, "OpenMenu", QStringLiteral("Play"), QKeySequence(Qt::Key_F8));
  // The default item is shown in bold in the menu.
  DupGridPopupMenu->setDefaultAction(OpenMenu);
  OpenShellMenu = item(DupGridPopupMenu, "OpenShellMenu", QStringLiteral("Open with Associated Program"));
  DupGridPopupMenu->addSeparator();
  RenameFileMenu =
      item(DupGridPopupMenu, "RenameFileMenu", QStringLiteral("Rename..."), QKeySequence(Qt::Key_F2));
  DupGridPopupMenu->addSeparator();
  // The folder grid also uses Delete, through a QShortcut limited to that widget, so the focused
  // grid decides which removal runs.
  RemoveFromListMenu = item(DupGridPopupMenu, "RemoveFromListMenu", QStringLiteral("Remove from List..."),
                            QKeySequence(Qt::Key_Delete));
  RemoveGroupMenu = item(DupGridPopupMenu, "RemoveGroupMenu", QStringLiteral("Remove Group from List..."));
  DupGridPopupMenu->addSeparator();
  DeleteImageMenu = item(DupGridPopupMenu, "DeleteImageMenu", QStringLiteral("Move to Trash..."),
                         QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  DupGridPopupMenu->addSeparator();
  // For the tag actions the menu gets its own item, which forwards its trigger to the window's
  // action and mirrors its enabled state.
  const auto actionItem = [this](const char* name, QAction* action) {
    QAction* a = Named(DupGridPopupMenu->addAction(action->text()), name);
    a->setShortcut(action->shortcut());
    // Shows the key beside the caption even on platforms that hide shortcuts in context menus.
    a->setShortcutVisibleInContextMenu(true);
    a->setEnabled(action->isEnabled());
    connect(a, &QAction::triggered, action, &QAction::trigger);
    // QAction::changed fires on a change of enabled state, among others, so the item is enabled
    // and disabled with the window's action.
    connect(action, &QAction::changed, a, [a, action] { a->setEnabled(action->isEnabled()); });
    return a;
  };
  CopyTags1 = actionItem("CopyTags1", ActionCopyTags);
  PasteTags1 = actionItem("PasteTags1", ActionPasteTags);
  SaveFile1 = actionItem("SaveFile1", ActionSaveTags);
  DupGridPopupMenu->addSeparator();
  ExploreFolderMenu = item(DupGridPopupMenu, "ExploreFolderMenu", QStringLiteral("Show in File Manager"));
  DupGridPopupMenu->addSeparator();
  // The check items inside this submenu are also added to the grid, so Ctrl+E and Ctrl+K work
  // without opening the submenu.
  CheckMenu = Named(DupGridPopupMenu->addMenu(QStringLiteral("Check")), "CheckMenu");
  CheckAllExceptExcludedMenu =
      item(CheckMenu, "CheckAllExceptExcludedMenu", QStringLiteral("All Except Excluded"),
           QKeySequence(QStringLiteral("Ctrl+E")));
  CheckSelectedMenu = item(CheckMenu, "CheckSelectedMenu", QStringLiteral("Selected"),
                           QKeySequence(QStringLiteral("Ctrl+K")));
  CheckMenu->addSeparator();
  CheckAllInCurrentFolderMenu =
      item(CheckMenu, "CheckAllInCurrentFolderMenu", QStringLiteral("All in This Folder"));
  CheckAllInCurrentFolderandSubfoldersMenu = item(CheckMenu, "CheckAllInCurrentFolderandSubfoldersMenu",
                                                  QStringLiteral("All in This Folder and Subfolders"));
  UncheckSelectedMenu = item(DupGridPopupMenu, "UncheckSelectedMenu", QStringLiteral("Uncheck Selected"),
                             QKeySequence(QStringLiteral("Ctrl+U")));
  InvertSelectedMenu = item(DupGridPopupMenu, "InvertSelectedMenu", QStringLiteral("Invert Selected"),
                            QKeySequence(QStringLiteral("Ctrl+I")));
  DupGridPopupMenu->addSeparator();
  PropertiesPopupMenu = item(DupGridPopupMenu, "PropertiesPopupMenu", QStringLiteral("Properties"),
                             QKeySequence(Qt::ALT | Qt::Key_Return));
  // The menu is shown by the handler below rather than by Qt's default action-list menu.
  DupGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DupGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { DupGridPopupMenu->popup(DupGrid->viewport()->mapToGlobal(at)); });
}

void TMainForm::CreateBottomPages() {
  auto* layout = new QVBoxLayout(BottomPanel);
  layout->setContentsMargins(2, 2, 2, 2);
  BottomPageControl = Named(new QTabWidget(BottomPanel), "BottomPageControl");
  // The pages follow the panel's width instead of holding the window at their widest content.
  BottomPageControl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Gives screen readers a name for the tab strip, which has no label of its own.
  BottomPageControl->tabBar()->setAccessibleName(QStringLiteral("Actions and preview"));
  layout->addWidget(BottomPageControl);

  // Page 0: auto-check rules and the action on checked files.
  auto* page0 = Named(new QWidget, "AutoCheckTabSheet");
  auto* row = new QHBoxLayout(page0);
  row->setContentsMargins(4, 4, 4, 4);
  AutoCheckGroupBox =
      Named(new QGroupBox(QStringLiteral("Autocheck (Keeps unchecked one item per group)"), page0),
            "AutoCheckGroupBox");
  auto* ag = new QGridLayout(AutoCheckGroupBox);
  Label6 = Named(new QLabel(QStringLiteral("Autocheck files with:"), AutoCheckGroupBox), "Label6");
  // The items' order is their index, so any reading of the selected index depends on this order.
  AutoCheckCombo = PickList(AutoCheckGroupBox, "AutoCheckCombo",
                            {QStringLiteral("Do not autocheck any files"), QStringLiteral("Lower bitrate"),
                             QStringLiteral("Shorter duration if bitrates are equal"),
                             QStringLiteral("Lower bitrate or shorter duration if bitrates are equal"),
                             QStringLiteral("Smaller file sizes"), QStringLiteral("Bigger file sizes"),
                             QStringLiteral("Older file dates"), QStringLiteral("Newer file dates"),
                             QStringLiteral("Shorter file names"), QStringLiteral("Longer file names"),
                             QStringLiteral("Shorter paths"), QStringLiteral("Longer paths")});
  // Checkable so that it can show whether exclusion is active. UpdateExcludeCaption sets its state
  // and caption from the settings; "Exclude is OFF" here is only the starting caption.
  AutoAdvanced = Named(new QPushButton(QStringLiteral("Exclude is OFF"), AutoCheckGroupBox), "AutoAdvanced");
  AutoAdvanced->setCheckable(true);
  AutoCheckButton = Named(new QPushButton(QStringLiteral("Autocheck"), AutoCheckGroupBox), "AutoCheckButton");
  ClearButton = Named(new QPushButton(QStringLiteral("Uncheck All"), AutoCheckGroupBox), "ClearButton");
  // Both lists show their longest item whole; the two groups share the page's width equally when
  // it has room and never go below what their captions need.
  AutoCheckCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // With AdjustToContents the size hint covers the longest item, and using it as the minimum keeps
  // that item whole however narrow the page gets.
  AutoCheckCombo->setMinimumWidth(AutoCheckCombo->sizeHint().width());
  Label6->setBuddy(AutoCheckCombo);
  // Label and list span all three columns; the three buttons share the row below them.
  ag->addWidget(Label6, 0, 0, 1, 3);
  ag->addWidget(AutoCheckCombo, 1, 0, 1, 3);
  ag->addWidget(AutoAdvanced, 2, 0);
  ag->addWidget(AutoCheckButton, 2, 1);
  ag->addWidget(ClearButton, 2, 2);
  // The empty last row takes any extra height, which keeps the controls at the top of the box.
  ag->setRowStretch(3, 1);

  AfterScanGroupBox =
      Named(new QGroupBox(QStringLiteral(" Delete, Move or Copy Files "), page0), "AfterScanGroupBox");
  auto* dg = new QGridLayout(AfterScanGroupBox);
  PerformActionComboBox =
      PickList(AfterScanGroupBox, "PerformActionComboBox",
               {QStringLiteral("Delete Checked Files To Trash"), QStringLiteral("Delete Checked Files"),
                QStringLiteral("Move Checked Files"), QStringLiteral("Copy Checked Files")});
  PerformActionComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Same whole-item minimum width as AutoCheckCombo.
  PerformActionComboBox->setMinimumWidth(PerformActionComboBox->sizeHint().width());
  PerformActionButton =
      Named(new QPushButton(QStringLiteral("Perform"), AfterScanGroupBox), "PerformActionButton");
  PerformActionButton->setEnabled(false);
  Label5 = Named(
      new QLabel(QStringLiteral("Destination folder to move or copy the checked files:"), AfterScanGroupBox),
      "Label5");
  Label5->setWordWrap(true);
  MoveToFolder = Named(new QLineEdit(AfterScanGroupBox), "MoveToFolder");
  MoveToFolder->setAccessibleName(QStringLiteral("Destination folder"));
  Label5->setBuddy(MoveToFolder);
  MoveToFolderBrowse = SpeedButton(AfterScanGroupBox, "MoveToFolderBrowse", QStringLiteral("..."));
  // The "..." caption says nothing to a screen reader, so the button is given a spoken name.
  MoveToFolderBrowse->setAccessibleName(QStringLiteral("Browse for the destination folder"));
  KeepFolderStructure =
      Named(new QCheckBox(QStringLiteral("Keep folder structure"), AfterScanGroupBox), "KeepFolderStructure");
  DeleteEmptyFolders =
      Named(new QCheckBox(QStringLiteral("Delete empty folders"), AfterScanGroupBox), "DeleteEmptyFolders");
  // Shown or not, it keeps its room, so the panel's height does not depend on the setting.
  QSizePolicy keep = DeleteEmptyFolders->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  DeleteEmptyFolders->setSizePolicy(keep);
  // Starts hidden; with the retained size above, showing it later does not change the layout.
  DeleteEmptyFolders->setVisible(false);
  dg->addWidget(PerformActionComboBox, 0, 0, 1, 3);
  dg->addWidget(Label5, 1, 0, 1, 3);
  dg->addWidget(MoveToFolder, 2, 0);
  dg->addWidget(MoveToFolderBrowse, 2, 1);
  dg->addWidget(PerformActionButton, 2, 2);
  dg->addWidget(KeepFolderStructure, 3, 0, 1, 3);
  dg->addWidget(DeleteEmptyFolders, 4, 0, 1, 3);
  // Column 0 takes the extra width, so the destination field grows while the browse and Perform
  // buttons keep their size.
  dg->setColumnStretch(0, 1);
  dg->setRowStretch(5, 1);
  row->addWidget(AutoCheckGroupBox, 1);
  row->addWidget(AfterScanGroupBox, 1);
  // "&&" shows a literal "&" in the tab caption instead of marking a mnemonic.
  BottomPageControl->addTab(page0, QStringLiteral("Autocheck && Delete / Move or Copy "));

  // Page 1: the preview player and the tag list.
  PreviewPage = new TPreviewPage({ActionCopyTags, ActionPasteTags, ActionSaveTags});
  BottomPageControl->addTab(PreviewPage, QStringLiteral("Preview"));
}

void TMainForm::CreateRightPanel() {
  RightPanel = Named(new QWidget(MainPanel), "RightPanel");
  // The right panel's width is fixed at 323 pixels; the left panel takes the rest of the window's
  // width.
  RightPanel->setFixedWidth(323);
  auto* layout = new QVBoxLayout(RightPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  RightTopPanel = Named(new QWidget(RightPanel), "RightTopPanel");
  auto* rt = new QVBoxLayout(RightTopPanel);
  rt->setContentsMargins(0, 0, 0, 0);
  FoldersPanel = Named(new TFlipPanel(QStringLiteral("Folders"), RightTopPanel), "FoldersPanel");
  rt->addWidget(FoldersPanel);
  // Children go into the flip panel's Body() container, not into the panel itself.
  auto* fl = new QGridLayout(FoldersPanel->Body());
  fl->setContentsMargins(2, 2, 2, 2);
  FoldersGrid = Named(new TRowTableView(FoldersPanel->Body()), "FoldersGrid");
  // Three columns: 0 and 1 hold the folder flag boxes, and 2 holds the path, in the order
  // FolderRow builds each row. Only the path column gets a header text here.
  FoldersGridModel = Named(new QStandardItemModel(0, 3, FoldersGrid), "FoldersGridModel");
  FoldersGridModel->setHeaderData(2, Qt::Horizontal, QStringLiteral(" Folder (Drag&Drop Folders Here)"));
  FoldersGrid->setModel(FoldersGridModel);
  FoldersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FoldersGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FoldersGrid->verticalHeader()->hide();
  FoldersGrid->verticalHeader()->setDefaultSectionSize(18);
  FoldersGrid->horizontalHeader()->setFixedHeight(20);
  FoldersGrid->setAccessibleName(QStringLiteral("Folders to scan"));
  // Check boxes still toggle without edit triggers. Each toggle emits itemChanged, which
  // ConnectFolderControls passes on to FoldersGridAfterEdit.
  FoldersGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FoldersGrid->setWordWrap(false);
  // Long paths are shortened in the middle, so both the start and the folder's own name stay
  // visible.
  FoldersGrid->setTextElideMode(Qt::ElideMiddle);
  QHeaderView* foldersHeader = FoldersGrid->horizontalHeader();
  foldersHeader->setSectionsMovable(false);
  // A click on a flag column's header ticks or clears the whole column; none of the columns sorts.
  foldersHeader->setSectionsClickable(true);
  foldersHeader->setHighlightSections(false);
  // The path column takes all width left after the two 32-pixel flag columns.
  foldersHeader->setStretchLastSection(true);
  FoldersGrid->setColumnWidth(0, 32);
  FoldersGrid->setColumnWidth(1, 32);
  foldersHeader->setSectionResizeMode(1, QHeaderView::Fixed);
  FoldersGrid->setFrameShape(QFrame::NoFrame);
  // Clicks are connected in ConnectFolderControls, together with the tool-bar button of the same
  // purpose.
  AddFolderButton = Named(new QPushButton(QStringLiteral("Add"), FoldersPanel->Body()), "AddFolderButton");
  AddFolderButton->setToolTip(QStringLiteral("Add Folder"));
  HelpFolderButton = SpeedButton(FoldersPanel->Body(), "HelpFolderButton", {});
  HelpFolderButton->setAccessibleName(QStringLiteral("Help"));
  RemoveFolderButton =
      Named(new QPushButton(QStringLiteral("Remove"), FoldersPanel->Body()), "RemoveFolderButton");
  RemoveFolderButton->setToolTip(QStringLiteral("Remove Folder"));
  ScanSubFolders =
      Named(new QCheckBox(QStringLiteral("Scan subfolders"), FoldersPanel->Body()), "ScanSubFolders");
  for (QPushButton* b : {AddFolderButton, RemoveFolderButton}) b->setMaximumWidth(72);
  // The grid spans all five columns. Column 3 is empty and stretches, which pushes ScanSubFolders
  // to the right edge.
  fl->addWidget(FoldersGrid, 0, 0, 1, 5);
  fl->addWidget(AddFolderButton, 1, 0);
  fl->addWidget(HelpFolderButton, 1, 1);
  fl->addWidget(RemoveFolderButton, 1, 2);
  fl->addWidget(ScanSubFolders, 1, 4);
  fl->setColumnStretch(3, 1);

  ScanPanel = Named(new TFlipPanel(QStringLiteral("Scan"), RightPanel), "ScanPanel");
  // The scan panel has a fixed height; the folders panel above it gets stretch 1 and so takes the
  // remaining height.
  ScanPanel->setFixedHeight(265);
  ScanSplitter = Named(new TSplitter(TAlign::alBottom, 3, ScanPanel, RightPanel), "ScanSplitter");
  ScanSplitter->Beveled = true;
  layout->addWidget(RightTopPanel, 1);
  layout->addWidget(ScanSplitter);
  layout->addWidget(ScanPanel);

  auto* sl = new QVBoxLayout(ScanPanel->Body());
  sl->setContentsMargins(0, 0, 0, 0);
  ScanInsidePanel = Named(new QWidget(ScanPanel->Body()), "ScanInsidePanel");
  sl->addWidget(ScanInsidePanel);
  auto* g = new QGridLayout(ScanInsidePanel);
  CompareMethodLabel = Named(new QLabel(QStringLiteral("Method:"), ScanInsidePanel), "CompareMethodLabel");
  // The index order must match the find-mode values: ShowTagsDialog sets the index from
  // Settings->FindMode and compares it with fmSimilarTags.
  CompareMethod =
      PickList(ScanInsidePanel, "CompareMethod",
               {QStringLiteral("Audio Compare"), QStringLiteral("100% Identical Files"),
                QStringLiteral("File Size (equal file sizes)"), QStringLiteral("Similar ID3 Tags")});
  // Its visibility is set by ShowTagsDialog, which shows it only while "Similar ID3 Tags" is the
  // current method.
  TagsSpeedButton = SpeedButton(ScanInsidePanel, "TagsSpeedButton", {});
  TagsSpeedButton->setToolTip(QStringLiteral("Tags compare settings"));
  SimLabel = Named(new QLabel(QStringLiteral("Similarity:"), ScanInsidePanel), "SimLabel");
  // Accepts 30 to 100 in steps of 0.1, with one decimal, and starts at 70.
  SimilaritySpinEdit = Named(new QDoubleSpinBox(ScanInsidePanel), "SimilaritySpinEdit");
  SimilaritySpinEdit->setAccessibleName(QStringLiteral("Similarity"));
  SimilaritySpinEdit->setDecimals(1);
  SimilaritySpinEdit->setSingleStep(0.1);
  SimilaritySpinEdit->setRange(30, 100);
  SimilaritySpinEdit->setValue(70);
  PerLabel = Named(new QLabel(QStringLiteral("% (or above)"), ScanInsidePanel), "PerLabel");
  CacheLabel = Named(new QLabel(QStringLiteral("Cache:"), ScanInsidePanel), "CacheLabel");
  // The three starting entries are fixed; the options dialog refills the cache list when a new
  // cache folder is taken.
  DBComboBox =
      PickList(ScanInsidePanel, "DBComboBox",
               {QStringLiteral("< No Cache >"), QStringLiteral("< New Cache >"), QStringLiteral("Default")});
  DeleteCacheButton = SpeedButton(ScanInsidePanel, "DeleteCacheButton", {});
  DeleteCacheButton->setToolTip(QStringLiteral("Delete cache file"));
  // The desktop theme's picture, which is drawn sharp at any scale.
  UseDesktopIconThemes();
  // Uses the style's standard trash icon when the theme has no "user-trash" icon.
  DeleteCacheButton->setIcon(
      QIcon::fromTheme(QStringLiteral("user-trash"), style()->standardIcon(QStyle::SP_TrashIcon)));
  AfterScanLabel = Named(new QLabel(QStringLiteral("After scan:"), ScanInsidePanel), "AfterScanLabel");
  // As with the other lists, the index order is how the selected after-scan step is identified.
  AfterScan = PickList(ScanInsidePanel, "AfterScan",
                       {QStringLiteral("Display Results"), QStringLiteral("Save project and display results"),
                        QStringLiteral("Save project and close application"),
                        QStringLiteral("Save project and Logoff Computer"),
                        QStringLiteral("Save project and Stand-by Computer"),
                        QStringLiteral("Save project and Hibernate Computer"),
                        QStringLiteral("Save project and Shutdown Computer")});
  // The button starts on ActionStartScan and keeps itself enabled through TScanButton's event
  // handling.
  ScanButton = Named(new TScanButton(ScanInsidePanel), "ScanButton");
  ScanButton->setDefaultAction(ActionStartScan);
  ScanButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ScanButton->setIconSize(QSize(32, 32));
  // Expands across the grid's full row, with its height fixed at no less than 44 pixels.
  ScanButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  ScanButton->setMinimumHeight(44);
  QFont sf = ScanButton->font();
  sf.setBold(true);
  ScanButton->setFont(sf);
  // A caption is its control's label: screen readers read it with the value.
  CompareMethodLabel->setBuddy(CompareMethod);
  SimLabel->setBuddy(SimilaritySpinEdit);
  CacheLabel->setBuddy(DBComboBox);
  AfterScanLabel->setBuddy(AfterScan);
  g->addWidget(CompareMethodLabel, 0, 0);
  g->addWidget(CompareMethod, 0, 1, 1, 2);
  g->addWidget(TagsSpeedButton, 0, 3);
  g->addWidget(SimLabel, 1, 0);
  g->addWidget(SimilaritySpinEdit, 1, 1);
  g->addWidget(PerLabel, 1, 2, 1, 2);
  g->addWidget(CacheLabel, 2, 0);
  g->addWidget(DBComboBox, 2, 1, 1, 2);
  g->addWidget(DeleteCacheButton, 2, 3);
  g->addWidget(AfterScanLabel, 3, 0);
  g->addWidget(AfterScan, 3, 1, 1, 3);
  g->setRowStretch(4, 1);
  g->addWidget(ScanButton, 5, 0, 1, 4);
  g->setColumnStretch(1, 1);
}

void TMainForm::CreateStatusBarAndTray() {
  StatusBar = new TKVStatusBar(this);
  StatusBar->AddPanel({}, 500);
  StatusBar->AddPanel(QStringLiteral("Progress:"), 380);
  // Removes the main window's own status bar. The custom bar is placed in MainPanel's layout by
  // CreateComponents instead.
  setStatusBar(nullptr);
  TrayPopupMenu = Named(new QMenu(this), "TrayPopupMenu");
  // The item borrows the Start caption but runs whichever of Start and Stop is enabled, so one
  // tray entry serves both states.
  StartScanTrayMenu = Named(TrayPopupMenu->addAction(ActionStartScan->text()), "StartScanTrayMenu");
  connect(StartScanTrayMenu, &QAction::triggered, this,
          [this] { (ActionStartScan->isEnabled() ? ActionStartScan : ActionStopScan)->trigger(); });
  PauseTrayMenu = Named(TrayPopupMenu->addAction(QStringLiteral("Pause")), "PauseTrayMenu");
  PauseTrayMenu->setEnabled(false);
  TrayPopupMenu->addSeparator();
  RestoreTrayMenu = Named(TrayPopupMenu->addAction(QStringLiteral("Restore")), "RestoreTrayMenu");
  // Restore runs the same handler as activating the tray icon.
  connect(RestoreTrayMenu, &QAction::triggered, this, &TMainForm::TrayIconDblClick);
  TrayPopupMenu->addSeparator();
  menuTrayExit = Named(TrayPopupMenu->addAction(QStringLiteral("Exit")), "menuTrayExit");
  connect(menuTrayExit, &QAction::triggered, this, &TMainForm::menuTrayExitClick);
  TrayIcon = Named(new QSystemTrayIcon(this), "TrayIcon");
  TrayIcon->setContextMenu(TrayPopupMenu);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Both a double click and a single click (Trigger) on the icon restore the window.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) TrayIconDblClick();
  });
}

void TMainForm::CreateComponents() {
  setObjectName(QStringLiteral("MainForm"));
  InstallViewAccessibility();
  // Actions come first: the tool bar, popup menu, preview page, scan button and tray menu all
  // refer to them.
  CreateMenusAndActions();
  CreateToolBar();
  // MainPanel must exist before the side panels, which are created as its children.
  MainPanel = Named(new QWidget(this), "MainPanel");
  auto* outer = new QVBoxLayout(MainPanel);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  CreateLeftPanel();
  CreateRightPanel();
  // The splitter takes RightPanel, so both side panels must already exist. In the row it sits
  // between the stretching left panel and the fixed-width right panel.
  VertSplitter = Named(new TSplitter(TAlign::alRight, 7, RightPanel, MainPanel), "VertSplitter");
  VertSplitter->MinSize = 1;
  row->addWidget(LeftPanel, 1);
  row->addWidget(VertSplitter);
  row->addWidget(RightPanel);
  outer->addLayout(row, 1);
  CreateStatusBarAndTray();
  // The status bar goes below the panels inside the central widget, as the window's own status bar
  // was removed.
  outer->addWidget(StatusBar);
  setCentralWidget(MainPanel);
}
