#pragma once
// The context of connections and event hooks that reach the preview page: the page's own, and the
// window's from its grid. Each owner frees its binding before what the connections reach (the player
// and the tag reader, the page), so no signal of a control being taken down reaches a freed object.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

class QEvent;
class QItemSelectionModel;

class TPreviewBinding : public QObject {
 public:
  using THook = std::function<bool(QEvent*)>;
  // Hook sees Watched's events first; true consumes the event.
  void Hook(QObject* Watched, THook Hook);

  // The selection model the grid's row changes come from, and their connection.
  QPointer<QItemSelectionModel> Selection;
  QMetaObject::Connection SelectionChanged;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::map<QObject*, THook> Hooks;
};
