#pragma once
// Runs tasks on up to MaxThreads workers. There is no queue: a task goes straight to an idle worker,
// and the producer blocks while every worker is busy. No worker is ever killed: a task that runs long
// is logged, and destruction waits for running tasks (decoding is bounded by its own interrupt).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A task: the routine takes its argument (the task object, which frees itself). An empty routine asks
// a worker to stop.
struct TPoolTask {
  void (*Routine)(void*) = nullptr;
  void* Arg = nullptr;
};

// Wait for a free worker, age of a task that counts as running long, and the interval of the
// long-task log while the pool is destroyed.
constexpr std::chrono::milliseconds PoolTimeout{10000};

// Nice value of the workers for each Priority setting 0..6 (idle .. time critical).
int WorkerNiceValue(std::uint8_t PriorityIndex);

// Where the pool says what went wrong: a task that failed, a task that runs long.
using TPoolLogEvent = std::function<void(const std::string& Text)>;

class TThreadPool {
 public:
  TThreadPool(std::int32_t MaxThreads, std::uint8_t PriorityIndex, TPoolLogEvent OnLog = nullptr);
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  // Hands a task to a worker; returns once a worker has it.
  void Queue(TPoolTask Task);
  void QueueIfAssigned(TPoolTask Task) {
    if (Task.Routine) Queue(Task);
  }

  std::int32_t MaxThreads() const { return FMaxThreads; }
  // Workers started so far.
  std::int32_t Count() const;
  // Tasks handed over that have not ended yet.
  std::int32_t Busy() const;
  // How long the producer waits for a free worker before it logs the tasks that run long; tests
  // shorten it.
  std::chrono::milliseconds Timeout = PoolTimeout;

 private:
  struct TThreadWorker;
  void WorkerLoop(TThreadWorker& Worker);
  TThreadWorker* ReserveIdle();
  void LogLongTasks(std::chrono::steady_clock::time_point Now);

  void Log(const std::string& Text) const {
    if (FOnLog) FOnLog(Text);
  }

  std::int32_t FMaxThreads;
  std::uint8_t FPriorityIndex;
  TPoolLogEvent FOnLog;
  std::vector<std::unique_ptr<TThreadWorker>> Workers;
  mutable std::mutex Lock;
  std::condition_variable FWorkerIdle;
  std::int32_t FIdleCount = 0;
  bool StopWorkers = false;
};
