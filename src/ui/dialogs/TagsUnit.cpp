// The similar tags dialog's rows of tag and threshold, and what OK stores.
#include "ui/dialogs/TagsUnit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "engine/settings/SettingsUnit.h"
#include "ui/dialogs/DialogParts.h"

namespace {

// The tag settings have no help page of their own: F1 opens the main window's.
constexpr int TagsHelpTopic = 1010;

QDoubleSpinBox* ThresholdSpin(QWidget* Parent, const char* Name, const QString& Tag) {
  auto* spin = new QDoubleSpinBox(Parent);
  spin->setObjectName(QString::fromLatin1(Name));
  spin->setAccessibleName(Tag + QStringLiteral(" similarity"));
  spin->setRange(50.0, 100.0);
  spin->setSingleStep(1.0);
  spin->setDecimals(1);
  return spin;
}

}  // namespace

TTagsForm::TTagsForm(QWidget* Owner)
    : TDialogBase(Owner, QStringLiteral("Find Similar Tags"), TagsHelpTopic) {
  setObjectName(QStringLiteral("TagsForm"));
  // The window colour of the desktop (text-field white), not the grey of dialogs.
  QPalette windowColoured = palette();
  windowColoured.setColor(QPalette::Window, windowColoured.color(QPalette::Base));
  setPalette(windowColoured);
  auto* g = new QGridLayout(this);
  auto* note = new QLabel(
      QStringLiteral("Choose which tags to compare \nand set the desired level of similarity."), this);
  note->setAlignment(Qt::AlignCenter);
  g->addWidget(note, 0, 0, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Compare Tag"), this), 1, 0);
  g->addWidget(new QLabel(QStringLiteral("Similarity"), this), 1, 1);
  const auto row = [this, g](int r, const char* boxName, const char* spinName, const char* tag,
                             QCheckBox*& box, QDoubleSpinBox*& spin) {
    box = new QCheckBox(QString::fromLatin1(tag), this);
    box->setObjectName(QString::fromLatin1(boxName));
    spin = ThresholdSpin(this, spinName, box->text());
    g->addWidget(box, r, 0);
    g->addWidget(spin, r, 1);
    connect(box, &QCheckBox::clicked, this, [this] { UpdateOKButton(); });
  };
  row(2, "TitleCheckBox", "TitleSimilarity", "Title", TitleCheckBox, TitleSimilarity);
  row(3, "AlbumCheckBox", "AlbumSimilarity", "Album", AlbumCheckBox, AlbumSimilarity);
  row(4, "ArtistCheckBox", "ArtistSimilarity", "Artist", ArtistCheckBox, ArtistSimilarity);
  row(5, "GenreCheckBox", "GenreSimilarity", "Genre", GenreCheckBox, GenreSimilarity);
  QHBoxLayout* buttons = OKCancelRow([this] { OKButtonClick(); });
  buttons->addStretch();
  g->addLayout(buttons, 6, 0, 1, 2);
  FinishLayout(OKButton);

  for (const TRow& r : Rows()) {
    r.Box->setChecked(Settings->TagTypes & r.Bit);
    // A stored value outside the spin range shows clamped (and is stored so only on OK).
    r.Spin->setValue(std::isfinite(*r.Threshold) ? *r.Threshold : 100.0);
  }
  UpdateOKButton();
}

std::array<TTagsForm::TRow, 4> TTagsForm::Rows() const {
  TSettings& s = *Settings;
  return {{{TitleCheckBox, TitleSimilarity, ttTitle, &s.TitleSimilarity},
           {AlbumCheckBox, AlbumSimilarity, ttAlbum, &s.AlbumSimilarity},
           {ArtistCheckBox, ArtistSimilarity, ttArtist, &s.ArtistSimilarity},
           {GenreCheckBox, GenreSimilarity, ttGenre, &s.GenreSimilarity}}};
}

void TTagsForm::UpdateOKButton() {
  // Bits the dialog does not show never count: OK with no box ticked would compare no tag at all.
  const auto rows = Rows();
  OKButton->setEnabled(
      std::any_of(rows.begin(), rows.end(), [](const TRow& r) { return r.Box->isChecked(); }));
}

void TTagsForm::OKButtonClick() {
  TTagTypes types = 0;
  for (const TRow& r : Rows()) {
    *r.Threshold = static_cast<float>(r.Spin->value());
    if (r.Box->isChecked()) types |= r.Bit;
  }
  Settings->TagTypes = types;
  accept();
}
