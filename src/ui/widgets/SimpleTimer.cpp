// The shared hidden timer handler, counted by its users, and starting and stopping one timer.
#include "ui/widgets/SimpleTimer.h"

#include <QTimerEvent>

TSimpleTimerHandler* TimerHandler = nullptr;

void TSimpleTimerHandler::timerEvent(QTimerEvent* event) {
  const auto it = Timers.find(event->timerId());
  if (it == Timers.end()) return;  // a queued event of a timer stopped meanwhile
  TSimpleTimer* timer = it->second;
  if (!timer->OnTimer) return;
  Dispatching = true;
  struct Reset {
    TSimpleTimerHandler* Self;
    ~Reset() { Self->Dispatching = false; }
  } reset{this};
  timer->OnTimer(timer);
}

void AcquireTimerHandler() {
  if (!TimerHandler) TimerHandler = new TSimpleTimerHandler;
  ++TimerHandler->RefCount;
}

void ReleaseTimerHandler() {
  if (!TimerHandler) return;
  if (TimerHandler->RefCount > 0) --TimerHandler->RefCount;
  if (TimerHandler->RefCount != 0) return;
  TSimpleTimerHandler* handler = TimerHandler;
  TimerHandler = nullptr;
  // The last timer may be freed by its own event handler: the handler object is still on the stack.
  if (handler->Dispatching)
    handler->deleteLater();
  else
    delete handler;
}

TSimpleTimer::TSimpleTimer(std::uint32_t Interval, TNotifyEvent OnTimer)
    : Interval(Interval), OnTimer(std::move(OnTimer)) {
  AcquireTimerHandler();
}

TSimpleTimer::~TSimpleTimer() {
  if (FEnabled) Stop();
  ReleaseTimerHandler();
}

bool TSimpleTimer::Start() {
  // A zero-interval Qt timer fires on every idle pass of the event loop.
  if (Interval == 0) return false;
  if (FEnabled) Stop();
  if (!TimerHandler) return false;
  const int id = TimerHandler->startTimer(static_cast<int>(Interval), Qt::CoarseTimer);
  if (id == 0) return false;
  Id = id;
  TimerHandler->Timers[id] = this;
  FEnabled = true;
  return true;
}

void TSimpleTimer::Stop() {
  FEnabled = false;
  if (Id != 0 && TimerHandler) {
    TimerHandler->killTimer(Id);
    TimerHandler->Timers.erase(Id);
  }
  Id = 0;
}

void TSimpleTimer::SetEnabled(bool Value) {
  if (Value)
    Start();
  else
    Stop();
}
