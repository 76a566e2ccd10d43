#pragma once
// What a screen reader is told about the window's lists and tab pages. The toolkit's own answers
// say every cell can be toggled (which selects it), and call the current tab and a closed drop-down's
// current item focused although the focus is elsewhere. Here:
// - a cell that holds a check box is a check box, checkable and checked or not, and the only cell
//   offering Toggle, which ticks or clears the box as a click does; the other cells offer no action;
// - a cell's name is the model's accessible text, else its display text; a header's name likewise,
//   and its description the model's accessible description, else its tooltip;
// - a table's children are counted as the toolkit's events number them (a corner and a header per
//   column on top, a header before every row); a row header is read when the table asks for it, also
//   while it is not drawn, and is invisible otherwise;
// - a cell or a tab says "focused" only while its list or tab bar has the focus.
// Installed once for the process; it serves every TRowTableView, every plain or drop-down list and
// every tab bar.
#include <QString>

class TRowTableView;

void InstallViewAccessibility();

namespace ViewAccessibility {
// Dynamic property of a TRowTableView: true when its rows have headers for assistive tools (the
// model's vertical header texts), also when the header is not drawn.
inline constexpr const char* RowHeadersProperty = "accessibleRowHeaders";
}  // namespace ViewAccessibility
