#pragma once
// What a screen reader is told about the window's buttons and the widgets that hand their focus to a
// child. The toolkit's own answers run a button's command inside the assistive tool's request, so a
// command that opens a dialog holds the request until the dialog closes and the tool gives up
// waiting; and a tab widget or a button box says "focused" together with its tab bar or button.
// Here:
// - Press and Toggle on a push or a tool button answer at once and click the button right after, so
//   the command runs by the same handler as a click;
// - a tab widget and a button box say "focused" only when they have the focus themselves.
// Installed once for the process, by InstallViewAccessibility.
#include <QString>

void InstallControlAccessibility();

// A caption as it is read out: without a mnemonic's "&" ("&&" is a literal one).
QString PlainCaption(QString Text);
