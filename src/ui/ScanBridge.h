#pragma once
// The window's side of the scan thread's observer: every request of the thread is carried out on the
// window thread, in the order the thread issued them. The error box blocks the thread until it is
// closed, but never the window: the window keeps serving its events (and this bridge's requests)
// while it waits for the thread, and a detached bridge answers at once.
#include <QObject>
#include <atomic>
#include <functional>
#include <string>

#include "engine/scan/DFinderThread.h"

class TMainForm;

class TScanBridge : public QObject, public TScanObserver {
  Q_OBJECT
 public:
  explicit TScanBridge(TMainForm* Form);

  // The window no longer wants boxes or results of this scan (it is closing): error requests are
  // answered without a box, and a thread waiting for one goes on.
  void Detach() { Detached = true; }
  bool IsDetached() const { return Detached.load(); }

  // ---- TScanObserver, called on the scan thread
  void SetProgressBar(int Position, int Max) override;
  void SetStatusText(const std::string& Text) override;
  void ShowError(const std::string& Message) override;
  void NewPath(const std::string& NewPath, int FilesCount, bool& Abort) override;
  void Paused() override;
  void ScanEnded(TScanOutcome Outcome) override;

 private:
  void Post(std::function<void()> Request);

  TMainForm* Form;
  std::atomic<bool> Detached{false};
};
