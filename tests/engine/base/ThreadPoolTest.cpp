// The worker pool: every task runs once on fewer workers, a throwing task costs no worker, and a long
// task is waited for and logged, never killed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/ThreadPool.h"

namespace {

using namespace std::chrono_literals;

struct TCountingTask {
  std::atomic<int>* Runs;
  std::chrono::milliseconds Work{0};
  bool Throw = false;
  static void Run(void* Arg) {
    auto* Self = static_cast<TCountingTask*>(Arg);
    std::this_thread::sleep_for(Self->Work);
    Self->Runs->fetch_add(1);
    if (Self->Throw) throw std::runtime_error("task failed");
  }
};

TEST(ThreadPoolTest, RunsEveryTaskExactlyOnceOnFewerWorkers) {
  std::vector<std::atomic<int>> Runs(10);
  std::vector<TCountingTask> Tasks;
  for (auto& R : Runs) Tasks.push_back({&R, 20ms});
  {
    TThreadPool Pool(2, 3);
    for (auto& T : Tasks) Pool.Queue({&TCountingTask::Run, &T});
    EXPECT_EQ(Pool.Count(), 2);
  }
  for (auto& R : Runs) EXPECT_EQ(R.load(), 1);
}

TEST(ThreadPoolTest, StartsOnlyTheWorkersItNeeds) {
  std::atomic<int> Runs{0};
  TCountingTask Task{&Runs};
  {
    TThreadPool Pool(4, 3);
    for (int i = 0; i < 3; ++i) Pool.Queue({&TCountingTask::Run, &Task});
    EXPECT_EQ(Pool.Count(), 3);
    Pool.QueueIfAssigned({nullptr, &Task});
    EXPECT_EQ(Pool.Count(), 3);
  }
  EXPECT_EQ(Runs.load(), 3);
}

TEST(ThreadPoolTest, WorkerSurvivesATaskThatThrows) {
  std::atomic<int> Runs{0};
  TCountingTask Failing{&Runs, 0ms, true};
  TCountingTask Normal{&Runs};
  {
    TThreadPool Pool(1, 3);
    Pool.Queue({&TCountingTask::Run, &Failing});
    Pool.Queue({&TCountingTask::Run, &Normal});
    Pool.Queue({&TCountingTask::Run, &Normal});
    EXPECT_EQ(Pool.Count(), 1);
  }
  EXPECT_EQ(Runs.load(), 3);
}

// A task that outlives the time-out is neither dropped nor killed: the next task waits for the worker,
// the pool's end waits for both, and the log says which worker ran long (once).
// Each task has its own count: the next task may already have run by the time Queue returns.
TEST(ThreadPoolTest, LongTaskIsWaitedForNotKilled) {
  std::mutex LogLock;
  std::string Text;
  auto OnLog = [&](const std::string& Line) {
    std::lock_guard Guard(LogLock);
    Text += Line + "\n";
  };

  std::atomic<int> LongRuns{0}, NextRuns{0};
  TCountingTask Long{&LongRuns, 400ms};
  TCountingTask Next{&NextRuns, 100ms};
  {
    TThreadPool Pool(1, 3, OnLog);
    Pool.Timeout = 50ms;
    Pool.Queue({&TCountingTask::Run, &Long});
    Pool.Queue({&TCountingTask::Run, &Next});
    EXPECT_EQ(LongRuns.load(), 1);  // the long task ended before the next was handed over
    EXPECT_EQ(Pool.Count(), 1);
    // The next task, however slowly the machine runs it, is not to be logged as running long.
    Pool.Timeout = PoolTimeout;
  }
  EXPECT_EQ(LongRuns.load(), 1);
  EXPECT_EQ(NextRuns.load(), 1);

  EXPECT_NE(Text.find("Worker 0 runs a task for more than"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("Worker 0 runs"), Text.rfind("Worker 0 runs")) << Text;
}

}  // namespace
