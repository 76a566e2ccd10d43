// Each request of the scan thread posted to the window thread; the error box's wait, cut short on detach.
#include "ui/ScanBridge.h"

#include <chrono>
#include <memory>
#include <semaphore>

#include "engine/settings/Log.h"
#include "ui/MainUnit.h"
#include "ui/widgets/HandlerGuards.h"

TScanBridge::TScanBridge(TMainForm* Form) : QObject(Form), Form(Form) {}

void TScanBridge::Post(std::function<void()> Request) {
  // Queued on this object: Qt delivers them in order, and drops them if the bridge is gone. A request
  // is a handler of the window like any other, and fails as one.
  QMetaObject::invokeMethod(
      this, [this, Request = std::move(Request)] { Guarded(Form, Request); }, Qt::QueuedConnection);
}

void TScanBridge::SetProgressBar(int Position, int Max) {
  Post([this, Position, Max] { Form->ScanSetProgressBar(Position, Max); });
}

void TScanBridge::SetStatusText(const std::string& Text) {
  Post([this, Text] { Form->ScanSetStatusText(Text); });
}

void TScanBridge::ShowError(const std::string& Message) {
  auto shown = std::make_shared<std::binary_semaphore>(0);
  Post([this, Message, shown] {
    // A box that fails is shown as such; the thread goes on after that box as after its own.
    Guarded(Form, [&] {
      if (!Detached) Form->ScanShowError(Message);
    });
    shown->release();
  });
  // A bridge detached meanwhile lets the thread go on whether or not the box came.
  while (!shown->try_acquire_for(std::chrono::milliseconds(50)))
    if (Detached) {
      LogIfEnabled("*** " + Message);
      return;
    }
}

void TScanBridge::NewPath(const std::string& NewPath, int FilesCount, bool& Abort) {
  Form->FindFileNewPath(nullptr, NewPath, FilesCount, Abort);
}

void TScanBridge::Paused() {
  Post([this] { Form->ScanPausedAck(); });
}

void TScanBridge::ScanEnded(TScanOutcome Outcome) {
  Post([this, Outcome] { Form->ScanThreadEnded(Outcome); });
}
