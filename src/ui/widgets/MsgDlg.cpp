// The message form's layout, buttons, time-out and keys, and the stored "don't show again" answers.
#include "ui/widgets/MsgDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <stdexcept>

#include "engine/base/KVGlobals.h"
#include "platform/RegistryHive.h"
#include "ui/widgets/QtPrompts.h"

namespace {

// Fixed order of the buttons. Buttons are laid out left to right in this order, and it is the
// order searched for the time-out result.
constexpr TMsgDlgBtn AllButtons[] = {mbYes,    mbNo,  mbOK,      mbCancel,   mbAbort, mbRetry,
                                     mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,  mbClose};
const QString DefaultCheckBoxCaption = QStringLiteral("&Don't show this message again.");
const QString StoredResultName = QStringLiteral("MsgDlgValue");

// Bit number b of the set stands for the button whose value is b.
bool Has(TMsgDlgButtons set, TMsgDlgBtn b) { return (set >> b) & 1u; }

// Rounds to the nearest integer and gives 0 for a zero divisor; e.g. MulDiv(10, 7, 4) = (70 + 2) /
// 4 = 18.
int MulDiv(int a, int b, int c) { return c == 0 ? 0 : (a * b + c / 2) / c; }

// The time-out result named like a button ("tr" + the button's name), or -1 for Help and Close.
int TimeOutResultOfButton(TMsgDlgBtn b) {
  switch (b) {
    case mbYes:
      return trYes;
    case mbNo:
      return trNo;
    case mbOK:
      return trOk;
    case mbCancel:
      return trCancel;
    case mbAbort:
      return trAbort;
    case mbRetry:
      return trRetry;
    case mbIgnore:
      return trIgnore;
    case mbAll:
      return trAll;
    case mbNoToAll:
      return trNoToAll;
    case mbYesToAll:
      return trYesToAll;
    default:
      return -1;
  }
}

// Types other than these four give a null icon, which BuildForm lays out as no image.
QIcon TypeIcon(TMsgDlgType type) {
  QStyle* style = QApplication::style();
  switch (type) {
    case mtWarning:
      return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case mtError:
      return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case mtInformation:
      return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case mtConfirmation:
      return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    default:
      return {};
  }
}

QString TypeCaption(TMsgDlgType type, const QString& custom) {
  switch (type) {
    case mtWarning:
      return QStringLiteral("Warning");
    case mtError:
      return QStringLiteral("Error");
    case mtInformation:
      return QStringLiteral("Information");
    case mtConfirmation:
      return QStringLiteral("Confirm");
    default:
      // Other types use the caller's caption, or the application title when that caption is empty.
      return custom.isEmpty() ? QString::fromStdString(AppTitle) : custom;
  }
}

}  // namespace

// ---- registry helpers

bool MsgDlgReadBool(const std::string& Key, const std::string& Name, bool Default) {
  // Stored as 1 or 0; any non-zero value reads as true.
  return MsgDlgReadInteger(Key, Name, Default ? 1 : 0) != 0;
}

int MsgDlgReadInteger(const std::string& Key, const std::string& Name, int Default) {
  try {
    const auto value = RegistryHive::Current().ReadValue(Key, Name);
    // Only a 4-byte DWord counts. A missing value, another kind or size, or an exception from the
    // store gives Default. Bytes are little-endian, so 01 00 00 00 reads as 1.
    if (!value || value->Kind != RegKind::DWord || value->Data.size() != 4) return Default;
    const auto& d = value->Data;
    return static_cast<int>(static_cast<std::uint32_t>(d[0]) | (static_cast<std::uint32_t>(d[1]) << 8) |
                            (static_cast<std::uint32_t>(d[2]) << 16) |
                            (static_cast<std::uint32_t>(d[3]) << 24));
  } catch (...) {
    return Default;
  }
}

void MsgDlgWriteInteger(const std::string& Key, const std::string& Name, int Value) {
  // Written little-endian, the order MsgDlgReadInteger reads; e.g. -1 becomes FF FF FF FF.
  const auto v = static_cast<std::uint32_t>(Value);
  try {
    RegistryHive::Current().WriteValue(
        Key, Name, RegKind::DWord,
        {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
         static_cast<std::uint8_t>(v >> 24)});
  } catch (...) {
    // A choice that cannot be kept only means the box is shown again next time.
  }
}

void MsgDlgWriteBool(const std::string& Key, const std::string& Name, bool Value) {
  MsgDlgWriteInteger(Key, Name, Value ? 1 : 0);
}

QSize GetAveCharSize(const QFontMetrics& Metrics) {
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Integer mean width of the 52 letters; BuildForm uses it as the unit for its margins and button
  // sizes.
  return {Metrics.horizontalAdvance(letters) / 52, Metrics.height()};
}

// ---- the box

TMessageForm::TMessageForm(TMessageDlg* Dialog) : QDialog(nullptr), Dialog(Dialog) {
  // A fixed-size dialog with a title and a close button only.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
}

void TMessageForm::HelpButtonClick() {
  // Help neither closes the box nor stores a result.
  if (Dialog) emit Dialog->HelpRequested(HelpContext, HelpFile);
}

void TMessageForm::ModelessButtonClick(int Result) {
  // A modeless box is only hidden, so it stays alive until the dialog deletes it. Its answer is
  // stored at once, as no caller waits for it.
  hide();
  setResult(Result);
  if (Dialog) Dialog->StoreResult(Result);
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
  // Only a bare Esc is taken here; Esc with modifiers goes on to the dialog's usual key handling.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    if (CancelResult >= 0) CloseWith(CancelResult);  // else no button cancels this box
    return;
  }
  QDialog::keyPressEvent(event);
}

// Esc is handled above; what is left is the title bar's close button, which cancels like any closed form.
void TMessageForm::reject() { CloseWith(mrCancel); }

void TMessageForm::CloseWith(int Result) {
  // A modeless box has no modal loop to end, so it is hidden instead of ended with done.
  if (Modeless)
    ModelessButtonClick(Result);
  else
    done(Result);
}

// ---- the component

TMessageDlg::TMessageDlg(QObject* Owner)
    : QObject(Owner),
      Color(QApplication::palette().color(QPalette::Base)),
      Font(QApplication::font()),
      ButtonFont(QApplication::font()),
      GaugeBackColor(QApplication::palette().color(QPalette::Base)),
      FButtons(MsgButtons({mbOK})),
      FCheckBoxCaption(DefaultCheckBoxCaption),
      Timer(new QTimer(this)) {
  // One tick per second counts TimeOut down in TimerTick.
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, &TMessageDlg::TimerTick);
}

TMessageDlg::~TMessageDlg() {
  // Stopped first, so no tick reaches a box that is being deleted.
  Timer->stop();
  // Boxes refer back to their dialog, so none may stay up without it.
  for (auto& form : FModelessForms) delete form.data();
  // The QPointers are null for boxes already deleted, and deleting null does nothing.
  delete Form.data();
}

void TMessageDlg::SetMsg(const QString& Value) {
  FMsg = Value;
  // Updates an open box's text in place; the box keeps its size and layout.
  if (Form && Form->MessageLabel) Form->MessageLabel->setText(QtPrompts::PlainLines(Value));
}

void TMessageDlg::SetButtons(TMsgDlgButtons Value) {
  FButtons = Value;
  // Both setters re-run AdjustTimeOutResult, so the time-out result stays one that the shown
  // buttons give.
  AdjustTimeOutResult();
}

void TMessageDlg::SetTimeOutResult(TTimeOutResult Value) {
  FTimeOutResult = Value;
  AdjustTimeOutResult();
}

void TMessageDlg::SetCheckBox(bool Value) {
  // A modeless box cannot offer the check box. SetModeless also clears it, so either order of the
  // two calls leaves it off.
  if (Value && FModeless) return;
  FCheckBox = Value;
}

void TMessageDlg::SetCheckBoxCaption(const QString& Value) {
  FCheckBoxCaption = Value.isEmpty() ? DefaultCheckBoxCaption : Value;
}

void TMessageDlg::SetIniItem(const QString& Value) {
  // The name is compared without case, as the stored result uses MsgDlgValue in the same section.
  if (Value.toUpper() == StoredResultName.toUpper())
    throw std::invalid_argument(
        "MsgDlgValue is reserved for internal use by this component.\nPlease select another name for the "
        "IniItem property.");
  FIniItem = Value;
}

void TMessageDlg::SetModeless(bool Value) {
  FModeless = Value;
  if (Value) FCheckBox = false;
}

void TMessageDlg::AdjustTimeOutResult() {
  // E.g. buttons Yes and No with trOk become trYes. Help and Close give -1 and never become the
  // result, and a box with only those two keeps the old result.
  if (TimeOut == 0 || FTimeOutResult == trNone) return;
  // A result that one of the shown buttons gives is kept; otherwise the first shown button's counts.
  int first = -1;
  for (TMsgDlgBtn b : AllButtons) {
    if (!Has(FButtons, b)) continue;
    const int tr = TimeOutResultOfButton(b);
    if (tr == FTimeOutResult) return;
    if (first < 0) first = tr;
  }
  if (first >= 0) FTimeOutResult = static_cast<TTimeOutResult>(first);
}

QString TMessageDlg::ButtonName(TMsgDlgBtn Button) {
  static const char* const names[] = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                                      "Ignore", "All", "NoToAll", "YesToAll", "Help",  "Close"};
  // Indexed by the button's value, so the three tables must follow the enum's order.
  return QString::fromLatin1(names[Button]);
}

QString TMessageDlg::ButtonCaption(TMsgDlgBtn Button) {
  static const char* const captions[] = {"&Yes",    "&No",  "OK",         "Cancel",      "&Abort", "&Retry",
                                         "&Ignore", "&All", "N&o to All", "Yes to &All", "Help",   "Close"};
  return QString::fromLatin1(captions[Button]);
}

int TMessageDlg::ButtonResult(TMsgDlgBtn Button) {
  // Help answers mrNone, as it does not close the box, and Close answers like Cancel.
  static const int results[] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone,  mrCancel};
  return results[Button];
}

int TMessageDlg::TimeOutModalResult(TTimeOutResult Result) {
  // A time-out stands for pressing the button of that name, so the "to all" results match their buttons.
  switch (Result) {
    case trAll:
      return mrAll;
    case trNoToAll:
      return mrNoToAll;
    case trYesToAll:
      return mrYesToAll;
    default:
      // Other results are taken as the modal result with the same number.
      return static_cast<int>(Result);
  }
}

void TMessageDlg::ReadStored(bool& Flag, int& Result) const {
  // The registry keeps the flag and the result under the key IniSection; a missing or unreadable
  // value gives false and 0.
  if (UseRegistry) {
    Flag = MsgDlgReadBool(IniSection.toStdString(), FIniItem.toStdString(), false);
    Result = MsgDlgReadInteger(IniSection.toStdString(), StoredResultName.toStdString(), 0);
    return;
  }
  QSettings ini(IniFile, QSettings::IniFormat);
  ini.beginGroup(IniSection);
  // In the INI file a missing flag reads as "0", and a result that is not a number reads as 0.
  Flag = ini.value(FIniItem, QStringLiteral("0")).toString().trimmed().toInt() != 0;
  bool ok = false;
  Result = ini.value(StoredResultName, 0).toString().trimmed().toInt(&ok);
  if (!ok) Result = 0;
}

void TMessageDlg::StoreResult(int Result) {
  // Any answer ends the count, including a modeless click.
  if (TimeOut > 0) Timer->stop();
  // Nothing is stored without the check box and all three names; IniFile is required even when the
  // registry is used.
  if (!FCheckBox || IniFile.isEmpty() || IniSection.isEmpty() || FIniItem.isEmpty()) return;
  if (UseRegistry) {
    MsgDlgWriteBool(IniSection.toStdString(), FIniItem.toStdString(), DontShow);
    MsgDlgWriteInteger(IniSection.toStdString(), StoredResultName.toStdString(), Result);
    return;
  }
  QSettings ini(IniFile, QSettings::IniFormat);
  ini.beginGroup(IniSection);
  ini.setValue(FIniItem, DontShow ? QStringLiteral("1") : QStringLiteral("0"));
  ini.setValue(StoredResultName, QString::number(Result));
  ini.endGroup();
  // sync writes the file before returning.
  ini.sync();
}

int TMessageDlg::Execute(const QString& Msg, TMsgDlgType Type, TMsgDlgButtons Btns, int HelpCtx) {
  SetMsg(Msg);
  DlgType = Type;
  SetButtons(Btns);
  HelpContext = HelpCtx;
  return ShowDialog();
}

TMessageForm* TMessageDlg::BuildForm() {
  auto* form = new TMessageForm(this);
  form->setFont(Font);
  form->Modeless = FModeless;
  form->setLayoutDirection(QApplication::layoutDirection());
  QPalette pal = form->palette();
  pal.setColor(QPalette::Window, Color);
  form->setPalette(pal);
  form->setAutoFillBackground(true);
  if (!HelpFile.isEmpty()) form->HelpFile = HelpFile;
  if (HelpContext > 0) form->HelpContext = HelpContext;

  const QFontMetrics fm(Font);
  const QSize ave = GetAveCharSize(fm);
  const int x = ave.width(), y = ave.height();
  // Margins and spacing are in quarters of the average width and eighths of the height. With a 7 x
  // 16 average, horzMargin is 14, vertMargin 16, horzSpacing 18, vertSpacing 20, the minimum
  // button width 88 and buttonSpacing 7.
  const int horzMargin = MulDiv(8, x, 4), vertMargin = MulDiv(8, y, 8);
  const int horzSpacing = MulDiv(10, x, 4);
  int vertSpacing = MulDiv(10, y, 8);
  int buttonWidth = MulDiv(50, x, 4);
  const int buttonSpacing = MulDiv(4, x, 4);

  const QFontMetrics bfm(ButtonFont);
  int n = 0;
  for (TMsgDlgBtn b : AllButtons) {
    if (!Has(FButtons, b)) continue;
    ++n;
    // All buttons share the widest caption's width plus 24, measured without the '&' markers.
    buttonWidth =
        std::max(buttonWidth, bfm.horizontalAdvance(QString(ButtonCaption(b)).remove('&')) + 8 + 16);
  }
  // No buttons take no height.
  const int buttonHeight = n > 0 ? std::max(MulDiv(14, y, 8), bfm.height() + 12) : 0;

  const QScreen* screen = QApplication::primaryScreen();
  // Text wraps at half the primary screen's width, or at 640 when there is no screen.
  const int halfScreen = screen ? screen->geometry().width() / 2 : 640;
  const QRect textRect =
      fm.boundingRect(QRect(0, 0, halfScreen, 0), Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft,
                      QtPrompts::PlainLines(FMsg));
  int iconTextWidth = textRect.width(), iconTextHeight = textRect.height();
  const QIcon icon = DlgType == mtCustom ? CustomIcon : TypeIcon(DlgType);
  const bool hasIcon = !icon.isNull();
  if (hasIcon) {
    // The 32-pixel icon stands left of the text, with horzSpacing between them.
    iconTextWidth += horzSpacing + 32;
    iconTextHeight = std::max(iconTextHeight, 32);
  }
  const int buttonGroupWidth = n > 0 ? n * buttonWidth + (n - 1) * buttonSpacing : 0;
  // The check box's row above the buttons adds 26 pixels; the box is placed at buttonTop - 26.
  if (FCheckBox) vertSpacing += 26;
  const int clientWidth = std::max(iconTextWidth, buttonGroupWidth) + 2 * horzMargin;
  // The gauge gets its own strip below the buttons instead of covering them.
  const int gaugeHeight = GaugeMaxValue > 0 ? 12 : 0;
  const int clientHeight = iconTextHeight + buttonHeight + vertSpacing + 2 * vertMargin + gaugeHeight;
  form->setFixedSize(clientWidth, clientHeight);
  form->setWindowTitle(TypeCaption(DlgType, CustomCaption));

  if (hasIcon) {
    auto* image = new QLabel(form);
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(icon.pixmap(32, 32));
    image->setGeometry(horzMargin, vertMargin, 32, 32);
  }
  auto* label = new QLabel(QtPrompts::PlainLines(FMsg), form);
  label->setObjectName(QStringLiteral("Message"));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Puts the text right of the icon: x is horzMargin + horzSpacing + 32 with an icon and
  // horzMargin without one.
  label->setGeometry(iconTextWidth - textRect.width() + horzMargin, vertMargin, textRect.width() + 2,
                     textRect.height());
  form->MessageLabel = label;

  // With neither OK nor Yes shown, Retry is the default; when Retry is not shown either, no button
  // is.
  const TMsgDlgBtn defaultButton = Has(FButtons, mbOK) ? mbOK : Has(FButtons, mbYes) ? mbYes : mbRetry;
  // Esc answers Cancel, else No, else OK; -1 makes Esc do nothing.
  form->CancelResult = Has(FButtons, mbCancel) ? mrCancel
                       : Has(FButtons, mbNo)   ? mrNo
                       : Has(FButtons, mbOK)   ? mrOk
                                               : -1;
  const int buttonTop = iconTextHeight + vertMargin + vertSpacing;
  // The group is centred; e.g. a 300-pixel box with two 88-pixel buttons 7 apart starts them at
  // (300 - 183) / 2 = 58.
  int left = (clientWidth - buttonGroupWidth) / 2;
  for (TMsgDlgBtn b : AllButtons) {
    if (!Has(FButtons, b)) continue;
    auto* button = new QPushButton(ButtonCaption(b), form);
    button->setObjectName(ButtonName(b));
    button->setFont(ButtonFont);
    button->setGeometry(left, buttonTop, buttonWidth, buttonHeight);
    // Enter presses the button that has the focus; the default one answers while no button has it,
    // and the box opens with the focus on it.
    button->setAutoDefault(true);
    if (b == defaultButton) {
      button->setDefault(true);
      button->setFocus();
    }
    const int result = ButtonResult(b);
    // Help leaves the box open. A modeless button hides the box and stores the result; a modal one
    // ends exec with the button's result.
    if (b == mbHelp)
      connect(button, &QPushButton::clicked, form, &TMessageForm::HelpButtonClick);
    else if (FModeless)
      connect(button, &QPushButton::clicked, form, [form, result] { form->ModelessButtonClick(result); });
    else
      connect(button, &QPushButton::clicked, form, [form, result] { form->done(result); });
    // Made once, on the first button, so a box without buttons has no check box; it sits at a
    // fixed left of 54.
    if (FCheckBox && !form->DontShowCheck) {
      auto* check = new QCheckBox(FCheckBoxCaption, form);
      check->setObjectName(QStringLiteral("DontShowAgain"));
      const QFontMetrics cfm(check->font());
      check->setGeometry(54, buttonTop - 26,
                         cfm.horizontalAdvance(QString(FCheckBoxCaption).remove('&')) + 10 + 20,
                         cfm.height() + 10);
      form->DontShowCheck = check;
    }
    left += buttonWidth + buttonSpacing;
  }

  if (GaugeMaxValue > 0) {
    auto* gauge = new QProgressBar(form);
    gauge->setObjectName(QStringLiteral("Gauge"));
    // The gauge fills the 12-pixel strip at the bottom and starts empty.
    gauge->setGeometry(0, clientHeight - 12, clientWidth, 12);
    gauge->setRange(0, GaugeMaxValue);
    gauge->setValue(0);
    gauge->setTextVisible(GaugeShowText);
    QPalette gp = gauge->palette();
    gp.setColor(QPalette::Highlight, GaugeForeColor);
    gp.setColor(QPalette::Base, GaugeBackColor);
    gauge->setPalette(gp);
    form->Gauge = gauge;
  }
  if (TimeOut > 0 && ShowCountdown) {
    auto* countdown = new QLabel(form);
    countdown->setObjectName(QStringLiteral("Countdown"));
    countdown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The countdown sits at the right, just above the gauge's strip. The label is kept on the
    // dialog so that TimerTick can update it.
    countdown->setGeometry(clientWidth - 10 - 60, clientHeight - gaugeHeight - 20, 60, 13 + 4);
    CountdownLabel = countdown;
  }
  return form;
}

int TMessageDlg::ShowDialog() {
  // Reset on every call; the stored flag or the check box's state then sets it.
  DontShow = false;
  int result = mrCancel;
  if (FCheckBox) {
    if (IniSection.isEmpty()) throw std::runtime_error("IniSection property not specified");
    if (FIniItem.isEmpty()) throw std::runtime_error("IniItem property not specified");
    // Stored values are read only when IniFile is set, even with the registry; without IniFile the
    // box is always shown.
    if (!IniFile.isEmpty()) ReadStored(DontShow, result);
  }
  // A stored "don't show" answers at once with the stored result and shows nothing.
  if (DontShow) return result;

  // A modeless box that is still open is kept in FModelessForms so the dialog deletes it later. A
  // modal box has already been deleted by now, and Form is null.
  if (Form && Form->Modeless) FModelessForms.emplace_back(Form);
  Form = BuildForm();
  if (QWidget* main = QApplication::activeWindow(); main && main != Form) {
    Form->move(main->frameGeometry().center() - QPoint(Form->width() / 2, Form->height() / 2));
  }
  if (TimeOut > 0) {
    if (ShowCountdown && CountdownLabel) CountdownLabel->setText(QString::number(TimeOut));
    Remaining = TimeOut;
    // Remaining starts at TimeOut, and the first tick comes one second after showing.
    Timer->start(1000);
  }
  if (FModeless) {
    Form->show();
    Form->repaint();
    // A modeless call returns mrCancel at once; its real answer is stored when the box is
    // answered.
    return mrCancel;
  }
  result = Form->exec();
  // Form is checked again because the guarded pointer becomes null if the box is deleted while
  // exec runs.
  if (Form && Form->DontShowCheck) DontShow = Form->DontShowCheck->isChecked();
  delete Form.data();
  Form = nullptr;
  // A Cancel answer stores OnCancelStoredResult in its place. When OnCancelStoredResult is
  // mrCancel, mrCancel is stored whatever the answer.
  if (result == mrCancel || OnCancelStoredResult == mrCancel)
    StoreResult(OnCancelStoredResult);
  else
    StoreResult(result);
  return result;
}

void TMessageDlg::TimerTick() {
  // A tick after the count has reached 0 only stops the timer.
  if (Remaining == 0) {
    Timer->stop();
    return;
  }
  --Remaining;
  if (ShowCountdown && CountdownLabel) CountdownLabel->setText(QString::number(Remaining));
  // E.g. TimeOut 3 shows 2, 1 and 0 after one, two and three seconds, and the third tick ends the
  // box.
  if (Remaining != 0) return;
  // The count never runs below 0, whatever the time-out result.
  Timer->stop();
  // With trNone, or once the box is gone, the count ends and the box stays up until it is
  // answered.
  if (FTimeOutResult == trNone || !Form) return;
  const int result = TimeOutModalResult(FTimeOutResult);
  // A modeless box is hidden and its result stored; a modal one leaves exec, and ShowDialog stores
  // the result.
  if (Form->Modeless)
    Form->ModelessButtonClick(result);
  else
    Form->done(result);
}
