// The simple timer: zero intervals, restarts, the shared handler's lifetime, and a timer that frees
// itself in its own event.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <memory>

#include "WindowTestSupport.h"
#include "ui/widgets/SimpleTimer.h"

namespace {

// Serves the window's events until a timer of IntervalMs started now has fired twice: a timer of that
// interval still running would have fired meanwhile.
void ServeTwoRoundsOf(int IntervalMs) {
  int rounds = 0;
  QTimer witness;
  witness.setTimerType(Qt::CoarseTimer);
  QObject::connect(&witness, &QTimer::timeout, [&rounds] { ++rounds; });
  witness.start(IntervalMs);
  EXPECT_TRUE(QTest::qWaitFor([&rounds] { return rounds >= 2; }, vltest::EventWaitMs));
}

}  // namespace

TEST(SimpleTimerTest, ZeroIntervalNeverStarts) {
  int fired = 0;
  TSimpleTimer timer(0, [&](TSimpleTimer*) { ++fired; });
  timer.SetEnabled(true);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_FALSE(timer.Start());
  ServeTwoRoundsOf(1);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(TimerHandler->Timers.empty());
}

TEST(SimpleTimerTest, FiresWithItselfAsSenderAndRestartReplacesTheRunningTimer) {
  TSimpleTimer* seen = nullptr;
  int fired = 0;
  TSimpleTimer timer(10, [&](TSimpleTimer* sender) {
    seen = sender;
    ++fired;
  });
  ASSERT_TRUE(timer.Start());
  ASSERT_TRUE(timer.Start());
  EXPECT_EQ(TimerHandler->Timers.size(), 1u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired >= 2; }, vltest::EventWaitMs));
  EXPECT_EQ(seen, &timer);
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Enabled());
  const int after = fired;
  ServeTwoRoundsOf(10);
  EXPECT_EQ(fired, after);
}

TEST(SimpleTimerTest, OneSharedHandlerLivesAsLongAsSomeTimer) {
  ASSERT_EQ(TimerHandler, nullptr);
  auto a = std::make_unique<TSimpleTimer>(100, nullptr);
  TSimpleTimerHandler* first = TimerHandler;
  auto b = std::make_unique<TSimpleTimer>(100, nullptr);
  EXPECT_EQ(TimerHandler, first);
  EXPECT_EQ(TimerHandler->RefCount, 2);
  a.reset();
  EXPECT_EQ(TimerHandler, first);
  b.reset();
  EXPECT_EQ(TimerHandler, nullptr);
  TSimpleTimer c(100, nullptr);
  EXPECT_NE(TimerHandler, nullptr);
  EXPECT_EQ(TimerHandler->RefCount, 1);
  ReleaseTimerHandler();  // an extra release never drives the count below 0
  ReleaseTimerHandler();
  EXPECT_EQ(TimerHandler, nullptr);
  AcquireTimerHandler();  // c's own release at its end
}

TEST(SimpleTimerTest, EmptyHandlerAndDestroyedRunningTimerAreHarmless) {
  {
    TSimpleTimer quiet(5, nullptr);
    ASSERT_TRUE(quiet.Start());
    ServeTwoRoundsOf(5);
  }
  int fired = 0;
  auto running = std::make_unique<TSimpleTimer>(5, [&](TSimpleTimer*) { ++fired; });
  ASSERT_TRUE(running->Start());
  running.reset();
  ServeTwoRoundsOf(5);
  EXPECT_EQ(fired, 0);
}

TEST(SimpleTimerTest, LastTimerMayFreeItselfInItsOwnEvent) {
  TSimpleTimer* self = nullptr;
  bool fired = false;
  self = new TSimpleTimer(5, [&](TSimpleTimer* sender) {
    fired = true;
    delete sender;
    self = nullptr;
  });
  ASSERT_TRUE(self->Start());
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, vltest::EventWaitMs));
  EXPECT_EQ(self, nullptr);
  EXPECT_EQ(TimerHandler, nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the handler object goes now
}
