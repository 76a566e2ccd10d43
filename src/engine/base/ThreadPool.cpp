// The pool's workers: handing a task to an idle one, the worker loop, its priority, and long-task logging.
#include "engine/base/ThreadPool.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <string>
#include <utility>

struct TThreadPool::TThreadWorker {
  std::int32_t Index = 0;
  std::thread Thread;
  std::condition_variable Wake;
  TPoolTask Task;
  bool HasTask = false;
  // 0 idle, -1 reserved by the producer, 1 busy with a task.
  std::int32_t Busy = 0;
  bool Running = false;
  bool ReportedLong = false;
  std::chrono::steady_clock::time_point StartTick;
};

int WorkerNiceValue(std::uint8_t PriorityIndex) {
  // Idle, lowest, below normal, normal, above normal, highest, time critical.
  static constexpr int Table[] = {19, 10, 5, 0, -5, -10, -19};
  return Table[PriorityIndex < 7 ? PriorityIndex : 3];
}

namespace {

void ApplyWorkerPriority(std::uint8_t PriorityIndex) {
  if (PriorityIndex == 0) {
    sched_param Param{};
    Param.sched_priority = 0;
    (void)sched_setscheduler(0, SCHED_IDLE, &Param);  // 0: this thread
  }
  // A raise the system refuses leaves the worker at normal priority.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), WorkerNiceValue(PriorityIndex));
}

}  // namespace

TThreadPool::TThreadPool(std::int32_t MaxThreads, std::uint8_t PriorityIndex, TPoolLogEvent OnLog)
    : FMaxThreads(MaxThreads < 1 ? 1 : MaxThreads), FPriorityIndex(PriorityIndex), FOnLog(std::move(OnLog)) {
  Workers.reserve(static_cast<std::size_t>(FMaxThreads));
}

TThreadPool::~TThreadPool() {
  std::unique_lock Guard(Lock);
  StopWorkers = true;
  for (auto& Worker : Workers) Worker->Wake.notify_one();
  // Running tasks end on their own (a hung decode is interrupted by its deadline); say which are slow.
  auto AllIdle = [this] {
    for (auto& Worker : Workers)
      if (Worker->Busy != 0) return false;
    return true;
  };
  while (!FWorkerIdle.wait_for(Guard, Timeout, AllIdle)) LogLongTasks(std::chrono::steady_clock::now());
  Guard.unlock();
  for (auto& Worker : Workers)
    if (Worker->Thread.joinable()) Worker->Thread.join();
}

std::int32_t TThreadPool::Count() const {
  std::lock_guard Guard(Lock);
  return static_cast<std::int32_t>(Workers.size());
}

std::int32_t TThreadPool::Busy() const {
  std::lock_guard Guard(Lock);
  std::int32_t busy = 0;
  for (const auto& Worker : Workers) busy += Worker->Busy != 0;
  return busy;
}

TThreadPool::TThreadWorker* TThreadPool::ReserveIdle() {
  for (auto& Worker : Workers)
    if (Worker->Busy == 0) {
      Worker->Busy = -1;
      --FIdleCount;
      return Worker.get();
    }
  return nullptr;
}

void TThreadPool::Queue(TPoolTask Task) {
  if (!Task.Routine) return;
  std::unique_lock Guard(Lock);
  TThreadWorker* Worker = nullptr;
  if (static_cast<std::int32_t>(Workers.size()) < FMaxThreads) {
    auto Slot = std::make_unique<TThreadWorker>();
    Slot->Index = static_cast<std::int32_t>(Workers.size());
    Slot->Busy = -1;
    Worker = Slot.get();
    Workers.push_back(std::move(Slot));
    try {
      Worker->Thread = std::thread([this, Worker] { WorkerLoop(*Worker); });
    } catch (...) {
      // No more threads: go on with the workers there are.
      Workers.pop_back();
      Worker = nullptr;
      if (Workers.empty()) throw;
      FMaxThreads = static_cast<std::int32_t>(Workers.size());
    }
  }
  if (!Worker) {
    // Never drop a task: after each time-out say which tasks run long, then wait again.
    while (!(Worker = ReserveIdle()))
      if (!FWorkerIdle.wait_for(Guard, Timeout, [this] { return FIdleCount > 0; }))
        LogLongTasks(std::chrono::steady_clock::now());
  }
  Worker->Task = Task;
  Worker->HasTask = true;
  Worker->Busy = 1;
  Worker->Wake.notify_one();
}

void TThreadPool::WorkerLoop(TThreadWorker& Worker) {
  ApplyWorkerPriority(FPriorityIndex);
  std::unique_lock Guard(Lock);
  for (;;) {
    Worker.Wake.wait(Guard, [&] { return Worker.HasTask || StopWorkers; });
    if (!Worker.HasTask) break;
    TPoolTask Task = Worker.Task;
    Worker.HasTask = false;
    Worker.Running = true;
    Worker.ReportedLong = false;
    Worker.StartTick = std::chrono::steady_clock::now();
    Guard.unlock();
    try {
      Task.Routine(Task.Arg);
    } catch (const std::exception& E) {
      Log(std::string("Worker task failed: ") + E.what());
    } catch (...) {
      Log("Worker task failed with an unknown error");
    }
    Guard.lock();
    Worker.Running = false;
    Worker.Busy = 0;
    ++FIdleCount;
    FWorkerIdle.notify_all();
    if (StopWorkers) break;
  }
}

void TThreadPool::LogLongTasks(std::chrono::steady_clock::time_point Now) {
  for (auto& Worker : Workers)
    if (Worker->Running && !Worker->ReportedLong && Now - Worker->StartTick > Timeout) {
      Worker->ReportedLong = true;
      Log("Worker " + std::to_string(Worker->Index) + " runs a task for more than " +
          std::to_string(Timeout.count()) + " ms");
    }
}
