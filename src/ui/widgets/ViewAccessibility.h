#pragma once
// What a screen reader is told about the window's lists, trees and tab pages. The toolkit's own
// answers say every cell can be toggled (which selects it), and call the current cell, the current
// tab and a closed drop-down's current item focused although the focus is elsewhere. Here:
// - a cell that holds a check box is a check box, checkable and checked, not checked or mixed, and the
//   only cell offering Toggle, which ticks or clears the box as a click does; the other cells offer
//   no action; a change of the box is told as it happens, however it was made;
// - a cell's name is the model's accessible text, else its display text; a header's name likewise,
//   and its description the model's accessible description, else its tooltip;
// - a table's children are counted as the toolkit's events number them (a corner and a header per
//   column on top, a header before every row); a tree's likewise (a header per column on top, then
//   the rows it shows, in the order it shows them); a row header is read when the table asks for
//   it, also while it is not drawn, and is invisible otherwise;
// - a cell or a tab says "focused" only while its list or tab bar has the focus, and the views that
//   call CurrentChanged tell of a new current cell only then;
// - a list the focus enters tells of its current item right after itself;
// - a closed drop-down box's hidden list tells nothing of the entry a typed letter picks.
// Installed once for the process, together with the buttons' and the focus containers' answers
// (ControlAccessibility.h); it serves every TRowTableView, the folder tree, every plain or drop-down
// list and every tab bar.
#include <QString>
#include <initializer_list>
#include <utility>

class QAbstractItemView;

void InstallViewAccessibility();

namespace ViewAccessibility {
// Dynamic property of a TRowTableView: true when its rows have headers for assistive tools (the
// model's vertical header texts), also when the header is not drawn.
inline constexpr const char* RowHeadersProperty = "accessibleRowHeaders";

// For a view's currentChanged, in place of the toolkit's own notice: tells assistive tools that the
// current cell has the focus, when the view has it.
void CurrentChanged(QAbstractItemView* View);

// The description of a cell that stands for its row (a check box): the rest of the row as
// "Caption: value, Caption: value", so that a reader tells two rows of one name apart.
QString RowDescription(std::initializer_list<std::pair<QString, QString>> Fields);
}  // namespace ViewAccessibility
