#pragma once
// The context of the connections that reach the preview page: the page's own, and the window's from
// its grid. Each owner frees its binding before what the connections reach (the player and the tag
// reader, the page), so no signal of a control being taken down reaches a freed object.
#include <QObject>

class TPreviewBinding : public QObject {};
