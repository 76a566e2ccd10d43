// What the duplicates grid shows for each record: cell texts, group colours with the user-check tint
// and the darker sorted column (read back from the painted grid), bold user checks, file-type icons
// and the column settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>

#include "DupGridTestSupport.h"
#include "engine/base/FileTimes.h"

using dupgridtest::AddGroup;
using dupgridtest::TFileSpec;

namespace {

class DupGridCells : public dupgridtest::WindowTest {
 protected:
  // The colour painted Inset pixels into a cell, half-way down (the left padding holds no text).
  QColor Painted(int Row, int Column, int Inset = 1) {
    const QRect cell = Window->DupGrid->visualRect(Window->DupGridModel->index(Row, Column));
    const QImage shot = Window->DupGrid->viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    return shot.pixelColor(static_cast<int>((cell.left() + Inset) * ratio),
                           static_cast<int>(cell.center().y() * ratio));
  }
};

}  // namespace

TEST_F(DupGridCells, TextsComeFromTheRecordAndTheStoredValues) {
  TMainForm& w = Open();
  // An existing file, so that its date shows; the other records name files that are gone.
  const auto folder = vltest::MakeTempDir("cells");
  vltest::WriteFile(folder / "here.mp3", "x");
  const FILETIME written = UInt64ToFileTime(133520000000000000ull);
  TDGroup* g = AddGroup(
      *Finder,
      {{folder.string() + "/", "here.mp3"}, {"/gone/", "a.flac"}, {"/gone/", "b.wav"}, {"/gone/", "c.wav"}});
  const struct {
    int Duration, Channels, Bits;
    std::int64_t Size;
    float Similarity;
  } records[] = {{0, 1, 16, 0, 0.0f},
                 {65, 2, 24, 5LL * 1024 * 1024 * 1024, 0.705f},
                 {3725, 6, 24, 1536, 0.995f},
                 {3600, 3, 8, 999, 1.0f}};
  for (std::size_t i = 0; i < 4; ++i) {
    TDImage& f = *(*g)[i];
    f.Duration = records[i].Duration;
    f.Channels = static_cast<std::uint8_t>(records[i].Channels);
    f.BitsPerSample = records[i].Bits;
    f.Size = records[i].Size;
    f.Similarity = records[i].Similarity;
    f.LastWriteTime = written;
  }
  (*g)[3]->LastWriteTime = UInt64ToFileTime(~0ull);  // a time that cannot be shown
  g->ID = 7;
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  const auto text = [&w](int row, int column) {
    return w.DupGridModel->data(w.DupGridModel->index(row, column), Qt::DisplayRole).toString().toStdString();
  };
  const struct {
    int Row, Column;
    std::string Text;
  } cells[] = {
      {0, FileNameColumn, "here.mp3"},
      {1, FolderColumn, "/gone/"},
      {0, DurationColumn, "0:00"},
      {1, DurationColumn, "1:05"},
      {2, DurationColumn, "62:05"},
      {3, DurationColumn, "60:00"},  // minutes are not folded into hours
      {0, BitRateColumn, "128"},
      {0, SampleRateColumn, "44100"},
      {0, BitResColumn, "16 bit (mono)"},
      {1, BitResColumn, "24 bit (stereo)"},
      {2, BitResColumn, "24 bit (6ch)"},
      {3, BitResColumn, "8 bit (3ch)"},
      {0, FileSizeColumn, "0 bytes"},
      {1, FileSizeColumn, "5.00 GB"},  // all 64 bits
      {2, FileSizeColumn, "1.50 KB"},
      {0, DateColumn, FileTimeToStr(written)},
      {1, DateColumn, ""},         // the file is gone
      {3, DateColumn, ""},         // never an invented "now"
      {0, ProgressColumn, "100"},  // no score: 100
      {1, ProgressColumn, "70"},
      {2, ProgressColumn, "99"},
      {0, GroupColumn, "7"},
  };
  for (const auto& c : cells)
    EXPECT_EQ(text(c.Row, c.Column), c.Text) << "row " << c.Row << " column " << c.Column;
}

TEST_F(DupGridCells, SimilarityFollowsTheMethodOfTheScanNotTheChosenOne) {
  TMainForm& w = Open();
  TDGroup* g = AddGroup(*Finder, {{"/m/", "a.mp3"}, {"/m/", "b.mp3"}});
  for (TDImage* f : *g) {
    f->Similarity = 0.5f;
    f->ArtistSimilarity = f->AlbumSimilarity = f->TitleSimilarity = f->GenreSimilarity = 0.9f;
  }
  (*g)[1]->AlbumSimilarity = 0.81f;
  const struct {
    TFindMode ResultMode, ChosenMode;
    int First, Second;
  } cases[] = {
      {fmAudioCompare, fmSimilarTags, 50, 50},
      {fmSimilarTags, fmAudioCompare, 90, 81},
      {fmIdenticalFiles, fmAudioCompare, 100, 100},
      {fmFileSize, fmSimilarTags, 100, 100},
  };
  for (const auto& c : cases) {
    Finder->ResultFindMode = c.ResultMode;
    Settings->FindMode = c.ChosenMode;
    w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
    EXPECT_EQ(w.DupGridModel->Row(0).Similarity, c.First) << c.ResultMode;
    EXPECT_EQ(w.DupGridModel->Row(1).Similarity, c.Second) << c.ResultMode;
  }
}

TEST_F(DupGridCells, GroupColoursAlternateAndUserChecksAreTintedAndBold) {
  TMainForm& w = Open();
  AddGroup(*Finder, {{"/m/", "a.mp3"}, {"/m/", "b.mp3", 1000, 128, 200, fcsUserChecked}});
  Finder->Groups.push_back(std::make_unique<TDGroup>());  // empty: shifts no colour
  AddGroup(*Finder, {{"/m/", "c.mp3"}, {"/m/", "d.mp3", 1000, 128, 200, fcsAutoChecked}});
  AddGroup(*Finder, {{"/m/", "e.mp3"}, {"/m/", "f.mp3"}});
  Settings->ShowUserCheckedColor = true;
  Settings->ShowUserCheckedBold = true;
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  w.DupGrid->clearSelection();
  w.DupGrid->selectionModel()->clearCurrentIndex();
  Settle();
  const QColor grey(0xE0, 0xE0, 0xE0), blue(0xCC, 0xCC, 0xDD), tinted(201, 213, 201);
  const struct {
    int Row;
    QColor Colour;
  } rows[] = {{0, grey}, {1, tinted}, {2, blue}, {3, blue}, {4, grey}, {5, grey}};
  for (const auto& r : rows)
    for (int column : {FolderColumn, DurationColumn, BitRateColumn})
      EXPECT_EQ(Painted(r.Row, column), r.Colour) << "row " << r.Row << " column " << column;

  // Bold in every column of a user check but the box and the bar; never for an auto check.
  const auto bold = [&w](int row, int column) {
    return w.DupGridModel->data(w.DupGridModel->index(row, column), Qt::FontRole).value<QFont>().bold();
  };
  for (int column = 0; column < DupGridColumnCount; ++column) {
    EXPECT_EQ(bold(1, column), column != CheckBoxColumn && column != ProgressColumn) << column;
    EXPECT_FALSE(bold(3, column)) << column;
  }

  Settings->ShowUserCheckedColor = false;
  w.DupGrid->viewport()->update();
  Settle();
  EXPECT_EQ(Painted(1, FolderColumn), grey);

  // The sorted column is darker; selected rows show the selection, grey without the focus.
  Settings->PreserveGroupOrder = false;  // equal bit rates: the rows keep their order
  w.DupGridSort(BitRateColumn, Qt::AscendingOrder, TSortWarning::Never);
  w.DupGrid->selectRow(4);
  w.MoveToFolder->setFocus();
  Settle();
  EXPECT_EQ(Painted(0, BitRateColumn), QColor(210, 210, 210));
  EXPECT_EQ(Painted(0, FolderColumn), grey);
  EXPECT_EQ(Painted(4, FolderColumn), QColor(0x80, 0x80, 0x80));
}

TEST_F(DupGridCells, StoredLayoutKeepsTheBoxesShownAndItsSortedColumnDarker) {
  {
    TMainForm& w = Open();
    w.DupGrid->horizontalHeader()->setSectionHidden(CheckBoxColumn, true);  // a damaged layout
    w.DupGridSort(BitRateColumn, Qt::AscendingOrder, TSortWarning::Never);
    ASSERT_TRUE(w.close());
    Window.reset();
  }
  TMainForm& w = Open();
  EXPECT_FALSE(w.DupGrid->isColumnHidden(CheckBoxColumn));
  AddGroup(*Finder, {{"/m/", "a.mp3"}, {"/m/", "b.mp3"}});
  w.ReapplySort();  // as results arrive at the end of a scan: sorted by the stored column
  w.DupGrid->clearSelection();
  w.DupGrid->selectionModel()->clearCurrentIndex();
  Settle();
  EXPECT_EQ(w.DupGrid->horizontalHeader()->sortIndicatorSection(), BitRateColumn);
  EXPECT_EQ(Painted(0, BitRateColumn), QColor(210, 210, 210));
  EXPECT_EQ(Painted(0, FolderColumn), QColor(0xE0, 0xE0, 0xE0));
}

TEST_F(DupGridCells, SimilarityBarsTakeTheirColourFromTheBounds) {
  TMainForm& w = Open();
  w.ProgressColumnLowValueBound = 71;  // a similarity setting of 70
  TFileSpec low, between, high;
  low.Similarity = 0.70f;
  between.Similarity = 0.79f;
  high.Similarity = 0.80f;
  AddGroup(*Finder, {low, between, high});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  w.DupGrid->scrollTo(w.DupGridModel->index(0, ProgressColumn));
  Settle();
  EXPECT_EQ(Painted(0, ProgressColumn, 5), QColor(0xFF, 0x00, 0x00));
  EXPECT_EQ(Painted(1, ProgressColumn, 5), QColor(0xFF, 0x80, 0x40));
  EXPECT_EQ(Painted(2, ProgressColumn, 5), QColor(0x00, 0x80, 0x00));
}

TEST_F(DupGridCells, FileTypeIconsAreFetchedOncePerExtension) {
  TMainForm& w = Open();
  AddGroup(*Finder, {{"/m/", "a.mp3"}, {"/m/", "b.MP3"}, {"/m/", "c.flac"}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  w.DupGrid->viewport()->repaint();
  w.DupGrid->viewport()->repaint();
  EXPECT_EQ(Icons->Calls, 2);
  EXPECT_EQ(*w.IconExtensions, (std::vector<std::string>{".mp3", ".flac"}));
}

TEST_F(DupGridCells, ColumnsSettingShowsAndHidesColumns) {
  TMainForm& w = Open();
  Settings->Columns = 2;  // the name column only, beside the box
  w.ApplyColumnVisibility();
  for (int column = 0; column < DupGridColumnCount; ++column)
    EXPECT_EQ(w.DupGrid->isColumnHidden(column), column > FileNameColumn) << column;
  Settings->Columns = 0x7FFFFFFF;
  Settings->ColumnsAutoSize = 1 << FolderColumn;
  w.ApplyColumnVisibility();
  for (int column = 0; column < DupGridColumnCount; ++column) EXPECT_FALSE(w.DupGrid->isColumnHidden(column));
  // An auto-sized column fills what the others leave.
  const QHeaderView* header = w.DupGrid->horizontalHeader();
  EXPECT_EQ(header->length(), w.DupGrid->viewport()->width());
  EXPECT_EQ(header->sectionResizeMode(FileNameColumn), QHeaderView::Interactive);
}
