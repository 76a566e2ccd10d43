#pragma once
// The similar tags dialog: which tags "Similar ID3 Tags" compares and how alike each must be. OK
// stores the choice in the settings (saved with the next save); Cancel stores nothing.
#include <array>
#include <cstdint>

#include "ui/dialogs/DialogBase.h"

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;

class TTagsForm : public TDialogBase {
  Q_OBJECT
 public:
  explicit TTagsForm(QWidget* Owner);

  QCheckBox *TitleCheckBox = nullptr, *AlbumCheckBox = nullptr, *ArtistCheckBox = nullptr,
            *GenreCheckBox = nullptr;
  QDoubleSpinBox *TitleSimilarity = nullptr, *AlbumSimilarity = nullptr, *ArtistSimilarity = nullptr,
                 *GenreSimilarity = nullptr;

 private:
  struct TRow {
    QCheckBox* Box;
    QDoubleSpinBox* Spin;
    std::uint8_t Bit;
    float* Threshold;
  };
  std::array<TRow, 4> Rows() const;
  void UpdateOKButton();
  void OKButtonClick();
};
