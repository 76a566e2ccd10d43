#pragma once
// A light timer that is not a widget: every simple timer runs on one shared hidden object, which
// exists only while at least one simple timer exists.
#include <QObject>
#include <cstdint>
#include <functional>
#include <unordered_map>

class TSimpleTimer;

class TSimpleTimerHandler : public QObject {
 public:
  std::int32_t RefCount = 0;
  // Qt's timer id -> the timer it belongs to; an id missing here belongs to a stopped timer.
  std::unordered_map<int, TSimpleTimer*> Timers;
  // True while an event handler runs, so that releasing the last timer from inside it is safe.
  bool Dispatching = false;

 protected:
  void timerEvent(QTimerEvent* event) override;
};

// The one handler, null while no simple timer exists.
extern TSimpleTimerHandler* TimerHandler;
void AcquireTimerHandler();
void ReleaseTimerHandler();

class TSimpleTimer {
 public:
  using TNotifyEvent = std::function<void(TSimpleTimer* Sender)>;

  TSimpleTimer(std::uint32_t Interval, TNotifyEvent OnTimer);
  ~TSimpleTimer();
  TSimpleTimer(const TSimpleTimer&) = delete;
  TSimpleTimer& operator=(const TSimpleTimer&) = delete;

  // Starting a running timer restarts its interval; an interval of 0 never starts it.
  bool Start();
  void Stop();
  void SetEnabled(bool Value);
  bool Enabled() const { return FEnabled; }

  std::uint32_t Interval;
  TNotifyEvent OnTimer;

 private:
  int Id = 0;
  bool FEnabled = false;
};
