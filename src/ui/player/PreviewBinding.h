#pragma once
// The context of connections and event hooks that reach the preview page: the page's own, and the
// window's from its grid. Each owner frees its binding before what the connections reach (the player
// and the tag reader, the page), so no signal of a control being taken down reaches a freed object.
#include <QObject>
#include <functional>
#include <map>

class QEvent;

class TPreviewBinding : public QObject {
 public:
  using THook = std::function<bool(QEvent*)>;
  // Hook sees Watched's events first; true consumes the event.
  void Hook(QObject* Watched, THook Hook);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::map<QObject*, THook> Hooks;
};
