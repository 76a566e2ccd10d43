#pragma once
// What a screen reader is told about the window's buttons and the widgets that hand their focus to a
// child. The toolkit's own answers run a button's command inside the assistive tool's request, so a
// command that opens a dialog holds the request until the dialog closes and the tool gives up
// waiting; and a tab widget or a button box says "focused" together with its tab bar or button.
// Here:
// - Press and Toggle on a push or a tool button answer at once and click the button right after, so
//   the command runs by the same handler as a click;
// - a tab widget and a button box say "focused" only when they have the focus themselves;
// - the status bar is one, its panels' texts labels on it, each telling of its changes (TKVStatusBar);
// - a button that opens and closes a panel says whether the panel is open, and tells when it changes;
// - a window made of a plain widget (the help viewer) is a window, not a filler;
// - a change of a control's tooltip, which is read as its description, is told.
// Installed once for the process, by InstallViewAccessibility.
#include <QString>

class QAbstractButton;

void InstallControlAccessibility();

namespace ControlAccessibility {
// Button opens and closes a panel, now open or not.
void SetExpanded(QAbstractButton* Button, bool Expanded);
}  // namespace ControlAccessibility

// A caption as it is read out: without a mnemonic's "&" ("&&" is a literal one).
QString PlainCaption(QString Text);
