#pragma once
// A message box built at run time: icon, word-wrapped text, a row of buttons and, on request, a
// "don't show again" box whose choice and answer are kept in an INI file or the registry, a
// time-out with a countdown, a progress gauge, or modeless display.
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

class QLabel;
class QCheckBox;
class QProgressBar;
class QTimer;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};
// Bit n stands for button n.
using TMsgDlgButtons = std::uint16_t;
constexpr TMsgDlgButtons MsgButtons(std::initializer_list<TMsgDlgBtn> list) {
  TMsgDlgButtons set = 0;
  for (TMsgDlgBtn b : list) set = static_cast<TMsgDlgButtons>(set | (1u << b));
  return set;
}
enum TTimeOutResult {
  trNone,
  trOk,
  trCancel,
  trAbort,
  trRetry,
  trIgnore,
  trYes,
  trNo,
  trAll,
  trNoToAll,
  trYesToAll
};

// Modal results.
enum : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 12,
  mrNoToAll = 13,
  mrYesToAll = 14
};

class TMessageDlg;

class TMessageForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMessageForm(TMessageDlg* Dialog);

  QCheckBox* DontShowCheck = nullptr;
  QProgressBar* Gauge = nullptr;
  QLabel* MessageLabel = nullptr;
  bool Modeless = false;
  QPointer<TMessageDlg> Dialog;  // a box never reaches a dialog that is gone
  int HelpContext = 0;
  QString HelpFile;
  int CancelResult = -1;  // result of Esc, -1 when no button cancels

  void HelpButtonClick();
  void ModelessButtonClick(int Result);
  // Closes a modal box with Result, or hides a modeless one and stores Result.
  void CloseWith(int Result);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;
};

class TMessageDlg : public QObject {
  Q_OBJECT
 public:
  explicit TMessageDlg(QObject* Owner = nullptr);
  ~TMessageDlg() override;

  int Execute(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);
  int ShowDialog();
  void StoreResult(int Result);
  TMessageForm* BuildForm();

  // Properties; the setters apply their side effects.
  const QString& Msg() const { return FMsg; }
  void SetMsg(const QString& Value);
  TMsgDlgType DlgType = mtWarning;
  TMsgDlgButtons Buttons() const { return FButtons; }
  void SetButtons(TMsgDlgButtons Value);
  QString CustomCaption;
  QIcon CustomIcon;
  QColor Color;
  QFont Font;
  QFont ButtonFont;
  bool CheckBox() const { return FCheckBox; }
  void SetCheckBox(bool Value);
  const QString& CheckBoxCaption() const { return FCheckBoxCaption; }
  void SetCheckBoxCaption(const QString& Value);
  QString IniFile;
  QString IniSection;
  const QString& IniItem() const { return FIniItem; }
  // Raises std::invalid_argument for the reserved name "MsgDlgValue" (any case).
  void SetIniItem(const QString& Value);
  bool UseRegistry = false;
  std::uint8_t TimeOut = 0;
  TTimeOutResult TimeOutResult() const { return FTimeOutResult; }
  void SetTimeOutResult(TTimeOutResult Value);
  bool ShowCountdown = false;
  std::int32_t GaugeMaxValue = 0;
  QColor GaugeForeColor{0, 0, 255};
  QColor GaugeBackColor;
  bool GaugeShowText = true;
  bool Modeless() const { return FModeless; }
  void SetModeless(bool Value);
  int OnCancelStoredResult = 0;
  int HelpContext = 0;
  QString HelpFile;

  // After a showing: the state of the box, or the stored flag that suppressed the showing.
  bool DontShow = false;
  std::uint8_t Remaining = 0;
  QPointer<QLabel> CountdownLabel;
  QPointer<TMessageForm> Form;

  void AdjustTimeOutResult();
  void TimerTick();

  // Caption and modal result of a button, as shown.
  static QString ButtonCaption(TMsgDlgBtn Button);
  static QString ButtonName(TMsgDlgBtn Button);
  static int ButtonResult(TMsgDlgBtn Button);
  static int TimeOutModalResult(TTimeOutResult Result);

 signals:
  // The box's Help button asks for this topic.
  void HelpRequested(int HelpContext, const QString& HelpFile);

 private:
  void ReadStored(bool& Flag, int& Result) const;
  QString FMsg;
  TMsgDlgButtons FButtons;
  bool FCheckBox = false;
  QString FCheckBoxCaption;
  QString FIniItem;
  TTimeOutResult FTimeOutResult = trCancel;
  bool FModeless = false;
  QTimer* Timer;
  std::vector<QPointer<TMessageForm>> FModelessForms;
};

// Registry helpers under the user's hive, Key a full key path. Readers give Default on any failure;
// writers are silent when the key cannot be created.
bool MsgDlgReadBool(const std::string& Key, const std::string& Name, bool Default);
int MsgDlgReadInteger(const std::string& Key, const std::string& Name, int Default);
void MsgDlgWriteBool(const std::string& Key, const std::string& Name, bool Value);
void MsgDlgWriteInteger(const std::string& Key, const std::string& Name, int Value);

// Average character size of a font: the width of "A".."Z" "a".."z" divided by 52, and its height.
QSize GetAveCharSize(const QFontMetrics& Metrics);
