// Event hooks registered through a binding and dispatched through its one event filter.
#include "ui/player/PreviewBinding.h"

void TPreviewBinding::Hook(QObject* Watched, THook Hook) {
  Hooks[Watched] = std::move(Hook);
  Watched->installEventFilter(this);
}

bool TPreviewBinding::eventFilter(QObject* Watched, QEvent* Event) {
  const auto it = Hooks.find(Watched);
  return it != Hooks.end() && it->second(Event);
}
