// The summary's headline and detail texts, and the box that shows them.
#include "ui/dialogs/PerformSummaryUnit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/DialogParts.h"
#include "ui/widgets/PathText.h"

namespace {

// Singular only for exactly one, so Files(1) gives "1 file" while Files(0) gives "0 files" and
// Files(3) gives "3 files".
QString Files(std::size_t Count) {
  return Count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(Count);
}

// Wraps the path's display text in double quotes; the move and copy sentences use it for the
// destination.
QString Quoted(const std::string& Path) { return QLatin1Char('"') + PathToText(Path) + QLatin1Char('"'); }

// Builds the first headline line from a count, a verb that agrees with it, then the action's
// phrase. For example, Done 2 with paMove to /a gives 2 files were moved to "/a". Any action other
// than the three named ones, paCopy included, reads as a copy.
QString DoneText(const TPerformSummary& S) {
  const QString what = S.Done == 0
                           ? QStringLiteral("No file was")
                           : Files(S.Done) + (S.Done == 1 ? QStringLiteral(" was") : QStringLiteral(" were"));
  switch (S.Action) {
    case paRecycle:
      return what + QStringLiteral(" moved to the trash.");
    case paDelete:
      return what + QStringLiteral(" deleted for good.");
    case paMove:
      return what + QStringLiteral(" moved to ") + Quoted(S.Destination) + QLatin1Char('.');
    default:
      return what + QStringLiteral(" copied to ") + Quoted(S.Destination) + QLatin1Char('.');
  }
}

// Called only when Failed is non-empty, so one is true just for a single failure.
QString FailedText(const TPerformSummary& S) {
  static const char* const verbs[] = {"moved to the trash", "deleted", "moved", "copied"};
  const bool one = S.Failed.size() == 1;
  // A copy's source stays in place in any case.
  QString rest = QStringLiteral(".");
  // For every action but a copy, the sentence adds that the files stay and keep their rows; a
  // copy's sentence ends at the period.
  if (S.Action != paCopy)
    rest = one ? QStringLiteral(": it stays where it was and keeps its row.")
               : QStringLiteral(": they stay where they were and keep their rows.");
  // The action's value, capped at paCopy's, indexes the verb table. For example, three failed
  // moves give "3 files could not be moved: they stay where they were and keep their rows."
  return Files(S.Failed.size()) + QStringLiteral(" could not be ") +
         QString::fromLatin1(verbs[std::min<int>(S.Action, paCopy)]) + rest;
}

}  // namespace

// Lines come in a fixed order: done, renamed, failed, cancelled, removed folders. The done line is
// always there; each later line appears only when its list or count is non-zero. The lines are
// joined by newlines.
QString SummaryHeadline(const TPerformSummary& S) {
  QStringList lines{DoneText(S)};
  if (!S.Renamed.empty())
    lines << Files(S.Renamed.size()) +
                 QStringLiteral(" took a free name, as the destination held a file of the same name.");
  if (!S.Failed.empty()) lines << FailedText(S);
  if (S.NotDone > 0)
    lines << QStringLiteral("Cancelled: ") + Files(S.NotDone) +
                 (S.NotDone == 1 ? QStringLiteral(" was left as it was and keeps its row.")
                                 : QStringLiteral(" were left as they were and keep their rows."));
  if (S.RemovedFolders > 0)
    lines << (S.RemovedFolders == 1 ? QStringLiteral("1 empty folder was removed.")
                                    : QStringLiteral("%1 empty folders were removed.").arg(S.RemovedFolders));
  return lines.join(QLatin1Char('\n'));
}

// Two blocks, failures then free names, each a heading followed by two lines per file: the path,
// then an indented reason or arrow and target. A blank line separates them only when both are
// present; with neither, the result is an empty string.
QString SummaryDetails(const TPerformSummary& S) {
  QStringList lines;
  if (!S.Failed.empty()) {
    lines << QStringLiteral("Not done:");
    for (const auto& [file, reason] : S.Failed)
      lines << PathToText(file) << QStringLiteral("    ") + QString::fromStdString(reason);
  }
  if (!S.Renamed.empty()) {
    if (!lines.isEmpty()) lines << QString();
    lines << QStringLiteral("Given a free name:");
    for (const auto& [file, target] : S.Renamed)
      lines << PathToText(file) << QStringLiteral("    -> ") + PathToText(target);
  }
  return lines.join(QLatin1Char('\n'));
}

// Both texts are built once here from Summary; later changes to that struct do not reach the box.
TPerformSummaryForm::TPerformSummaryForm(QWidget* Owner, const TPerformSummary& Summary)
    : TDialogBase(Owner, QStringLiteral("Delete, Move or Copy Files"), 1010) {
  setObjectName(QStringLiteral("PerformSummaryForm"));
  auto* layout = new QVBoxLayout(this);
  HeadlineLabel = Named(new QLabel(SummaryHeadline(Summary), this), "HeadlineLabel");
  HeadlineLabel->setWordWrap(true);
  HeadlineLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(HeadlineLabel);
  DetailsMemo = Named(new QPlainTextEdit(SummaryDetails(Summary), this), "DetailsMemo");
  DetailsMemo->setReadOnly(true);
  DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  DetailsMemo->setAccessibleName(QStringLiteral("Files not done"));
  // The flag comes from the memo's own text, so the memo is hidden exactly when SummaryDetails
  // returned an empty string.
  const bool details = !DetailsMemo->toPlainText().isEmpty();
  DetailsMemo->setHidden(!details);
  layout->addWidget(DetailsMemo, 1);
  OKButton = NewButton(this, QStringLiteral("OK"), "OKButton");
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  layout->addLayout(ButtonRow({OKButton}));
  FinishLayout(OKButton);
  // Gives the word-wrapped headline a floor of 520 pixels so its sentences do not wrap into a
  // narrow, tall column.
  HeadlineLabel->setMinimumWidth(520);
  // Without a list the box is as large as its sentences; a list may be long, and the box can grow with it.
  if (!details) return;
  // Reached only when there is a list: this replaces the layout's size constraint with the default
  // so the user can resize the box, which then opens at 640 by 360.
  layout->setSizeConstraint(QLayout::SetDefaultConstraint);
  resize(640, 360);
}
