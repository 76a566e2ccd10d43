// The preview player on a grid row: play, pause, stop, seeking, volume, continuing on another row, the
// position bar, and a file that cannot be opened.
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <map>
#include <utility>

#include "PreviewTestSupport.h"
#include "WindowTestSupport.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/player/PreviewPage.h"
#include "ui/player/PreviewPlayer.h"

namespace fs = std::filesystem;
using previewtest::PreviewTest;
using previewtest::WriteWav;

namespace {

// Positions from a clock the test sets; seeks move it. The streams still play on the device.
class FakeClockAudio : public TPreviewAudio {
 public:
  // Clock holds each stream's position in seconds as the test sets it. Seeks logs every
  // SetPosition with the seconds it moved to.
  std::map<AudioHandle, double> Clock;
  std::vector<std::pair<AudioHandle, double>> Seeks;
  // A stream not yet in the map reads 0 seconds, because operator[] inserts a zero entry.
  std::uint64_t GetPosition(AudioHandle Stream) override { return Seconds2Bytes(Stream, Clock[Stream]); }
  bool SetPosition(AudioHandle Stream, std::uint64_t Bytes) override {
    Clock[Stream] = Bytes2Seconds(Stream, Bytes);
    Seeks.emplace_back(Stream, Clock[Stream]);
    // The seek is also passed on, so the stream on the device moves as well as the clock.
    return TPreviewAudio::SetPosition(Stream, Bytes);
  }
};

class PreviewPlayerTest : public PreviewTest {
 protected:
  FakeClockAudio* UseFakeClock() {
    auto fake = std::make_unique<FakeClockAudio>();
    FakeClockAudio* raw = fake.get();
    // The page's player is replaced by one that owns the fake. The raw pointer stays valid while
    // that player lives.
    Window->PreviewPage->Preview = std::make_unique<TPreviewPlayer>(std::move(fake));
    return raw;
  }
  // A new WAV file of Seconds, shown in the grid and played with the Play button.
  void PlayNewFile(const std::string& Name, double Seconds) {
    const fs::path file = vltest::MakeTempDir("play") / Name;
    WriteWav(file, Seconds);
    const auto images = ShowGroup({file});
    ClickRow(images[0]);
    Click(Window->PreviewPage->PlayButton);
  }
  void Click(QAbstractButton* Button) {
    // Clicking a disabled button would do nothing and hide the fault. The failed ASSERT leaves
    // only this helper.
    ASSERT_TRUE(Button->isEnabled()) << Button->objectName().toStdString();
    QTest::mouseClick(Button, Qt::LeftButton);
    Settle();
  }
  // The controls of a preview that plays Name (or, with an empty Name, of none).
  void ExpectPlaying(const QString& Name) {
    // With a name, a stream exists, the status reads "Playing: " and the name, Play is disabled
    // and the other controls, timer and bar are active. With an empty name, all of this is
    // reversed.
    const bool playing = !Name.isEmpty();
    EXPECT_EQ(Window->PreviewPage->Preview->Stream() != 0, playing);
    if (playing) {
      EXPECT_EQ(Status(), QStringLiteral("Playing: ") + Name);
    }
    EXPECT_EQ(Window->PreviewPage->PlayButton->isEnabled(), !playing);
    for (QToolButton* b : {Window->PreviewPage->PauseButton, Window->PreviewPage->StopButton,
                           Window->PreviewPage->RewindButton, Window->PreviewPage->ForwardButton})
      EXPECT_EQ(b->isEnabled(), playing) << b->objectName().toStdString();
    EXPECT_EQ(Window->PreviewPage->PositionTimer->isActive(), playing);
    EXPECT_EQ(Window->PreviewPage->PosTrackBar->isEnabled(), playing);
    // The pause button reads "Pause" both while playing and while stopped.
    EXPECT_EQ(Window->PreviewPage->PauseButton->text(), QStringLiteral("Pause"));
  }
};

TEST(PreviewTimes, MinutesAndSeconds) {
  // TimeText gives minutes and two-digit seconds: 61 is "1:01" and 600 is "10:00". The gains 1,
  // 0.75 and 0 at volumes 0, 25 and 100 fit 1 − volume/100.
  const std::pair<int, const char*> cases[] = {{0, "0:00"},  {9, "0:09"},  {10, "0:10"}, {59, "0:59"},
                                               {61, "1:01"}, {65, "1:05"}, {70, "1:10"}, {600, "10:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(TPreviewPlayer::TimeText(seconds), text) << seconds;
  EXPECT_FLOAT_EQ(TPreviewPlayer::Gain(0), 1.0f);
  EXPECT_FLOAT_EQ(TPreviewPlayer::Gain(25), 0.75f);
  EXPECT_FLOAT_EQ(TPreviewPlayer::Gain(100), 0.0f);
}

TEST_F(PreviewPlayerTest, PlayShowsTheTotalTimeAndStopClearsEverything) {
  const fs::path dir = vltest::MakeTempDir("totals");
  // 65.9 seconds shows "1:05": the total is cut to whole seconds, not rounded. The bar maximum is
  // the same whole count, 65.
  const std::pair<double, const char*> cases[] = {{59, "Total Time: 0:59"},
                                                  {61, "Total Time: 1:01"},
                                                  {600, "Total Time: 10:00"},
                                                  {65.9, "Total Time: 1:05"}};
  std::vector<fs::path> files;
  for (const auto& c : cases) {
    files.push_back(dir / ("len " + std::to_string(files.size()) + ".wav"));
    WriteWav(files.back(), c.first);
  }
  const auto images = ShowGroup(files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(cases[i].second);
    ClickRow(images[i]);
    Click(Window->PreviewPage->PlayButton);
    ExpectPlaying(QString::fromStdString(files[i].filename().string()));
    EXPECT_EQ(Window->PreviewPage->TotalLabel->text(), QString::fromLatin1(cases[i].second));
    EXPECT_EQ(Window->PreviewPage->PosTrackBar->maximum(), static_cast<int>(cases[i].first));
    // The stream may already have moved on a slow (emulated) processor: only the first seconds.
    EXPECT_TRUE(Window->PreviewPage->PosLabel->text().startsWith(QStringLiteral("Position: 0:0")))
        << Window->PreviewPage->PosLabel->text().toStdString();
    // Stop must also clear the status, total and position texts.
    Click(Window->PreviewPage->StopButton);
    ExpectPlaying({});
    EXPECT_EQ(Status(), QString());
    EXPECT_EQ(Window->PreviewPage->TotalLabel->text(), QString());
    EXPECT_EQ(Window->PreviewPage->PosLabel->text(), QString());
  }
}

// Three files of 60, 45 and 30 seconds let one position, 42.5 seconds, fit inside b but not inside
// c.
TEST_F(PreviewPlayerTest, AnotherRowContinuesFromTheSamePositionWhenAsked) {
  const fs::path dir = vltest::MakeTempDir("continue");
  WriteWav(dir / "a.wav", 60);
  WriteWav(dir / "b.wav", 45);
  WriteWav(dir / "c.wav", 30);
  const auto images = ShowGroup({dir / "a.wav", dir / "b.wav", dir / "c.wav"});
  FakeClockAudio* clock = UseFakeClock();
  ASSERT_TRUE(Window->PreviewPage->ContPlayback->isChecked());

  ClickRow(images[0]);
  Click(Window->PreviewPage->PlayButton);
  // The stream handle keys the fake clock, so a is set to 42.5 seconds.
  clock->Clock[Window->PreviewPage->Preview->Stream()] = 42.5;
  ClickRow(images[1]);
  ExpectPlaying(QStringLiteral("b.wav"));
  ASSERT_FALSE(clock->Seeks.empty());
  // With continuing on, the new row's stream is seeked to a's 42.5 seconds, which lies inside b's
  // 45.
  EXPECT_EQ(clock->Seeks.back(), std::make_pair(Window->PreviewPage->Preview->Stream(), 42.5));

  // c is 30 seconds long: it starts at 0.
  const std::size_t seeks = clock->Seeks.size();
  ClickRow(images[2]);
  ExpectPlaying(QStringLiteral("c.wav"));
  EXPECT_EQ(clock->Seeks.size(), seeks);

  // Without continuing, another row stops the preview, and Play starts at 0.
  Click(Window->PreviewPage->ContPlayback);
  EXPECT_FALSE(Settings->ContPlayback);
  // The clock is set on c's stream, so a seek from it would appear in Seeks.
  clock->Clock[Window->PreviewPage->Preview->Stream()] = 12.0;
  ClickRow(images[0]);
  ExpectPlaying({});
  Click(Window->PreviewPage->PlayButton);
  ExpectPlaying(QStringLiteral("a.wav"));
  // With continuing off, a restarts from 0 and logs no seek, even though c was at 12 seconds.
  EXPECT_EQ(clock->Seeks.size(), seeks);
}

TEST_F(PreviewPlayerTest, RewindAndForwardStayInsideTheFile) {
  FakeClockAudio* clock = UseFakeClock();
  PlayNewFile("song.wav", 59);
  const AudioHandle stream = Window->PreviewPage->Preview->Stream();
  struct Case {
    double At;
    QToolButton* Button;
    double Then;
  };
  // In a 59-second file, Rewind moves back 5 seconds and stops at 0: 3 goes to 0 and 20 to 15.
  // Forward moves on 5 seconds only when that stays short of the end: 53.5 goes to 58.5, while 57
  // and 54 stay put.
  const Case cases[] = {
      {3.0, Window->PreviewPage->RewindButton, 0.0},
      {20.0, Window->PreviewPage->RewindButton, 15.0},
      {5.0, Window->PreviewPage->RewindButton, 0.0},
      {20.0, Window->PreviewPage->ForwardButton, 25.0},
      {53.5, Window->PreviewPage->ForwardButton, 58.5},
      {57.0, Window->PreviewPage->ForwardButton, 57.0},  // within the last 5 seconds: nothing
      {54.0, Window->PreviewPage->ForwardButton, 54.0},  // 59 would be the end itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Button->objectName().toStdString() << " at " << c.At);
    clock->Clock[stream] = c.At;
    Click(c.Button);
    // The fake clock changes only through SetPosition, so an unchanged value means no seek.
    EXPECT_DOUBLE_EQ(clock->Clock[stream], c.Then);
  }
}

TEST_F(PreviewPlayerTest, VolumeIsStoredAndReachesAPlayingOrPausedStream) {
  PlayNewFile("song.wav", 30);
  const AudioHandle stream = Window->PreviewPage->Preview->Stream();
  // The stream's volume attribute is read straight from the audio library. −1 stays if the read
  // fails.
  const auto gain = [stream] {
    float value = -1;
    AudioChannelGetAttribute(stream, AUDIO_ATTRIB_VOL, &value);
    return value;
  };
  Window->PreviewPage->VolTrackBar->setValue(25);
  EXPECT_FLOAT_EQ(gain(), 0.75f);
  EXPECT_EQ(Settings->Volume, 25);

  Click(Window->PreviewPage->PauseButton);
  Window->PreviewPage->VolTrackBar->setValue(60);
  // Volume 60 gives a gain of 0.4 while paused, and the gain is kept on resume.
  EXPECT_FLOAT_EQ(gain(), 0.4f);
  Click(Window->PreviewPage->PauseButton);
  EXPECT_EQ(AudioChannelIsActive(stream), AUDIO_ACTIVE_PLAYING);
  EXPECT_FLOAT_EQ(gain(), 0.4f);

  Window->close();
  // A new main window reads the stored 60 back into the volume bar.
  Window = std::make_unique<TMainForm>();
  EXPECT_EQ(Window->PreviewPage->VolTrackBar->value(), 60);
}

TEST_F(PreviewPlayerTest, PauseResumesWhereItStoppedAndTheEndStopsThePreview) {
  PlayNewFile("short.wav", 1.5);
  Click(Window->PreviewPage->PauseButton);
  EXPECT_EQ(Status(), QStringLiteral("Paused..."));
  EXPECT_EQ(Window->PreviewPage->PauseButton->text(), QStringLiteral("Resume"));
  EXPECT_FALSE(Window->PreviewPage->PositionTimer->isActive());
  // The byte position at the pause is what the preview must still report after the witness has
  // played.
  const std::uint64_t at = AudioChannelGetPosition(Window->PreviewPage->Preview->Stream(), AUDIO_POS_BYTE);
  // Another stream on the same device moves on meanwhile: a preview still playing would have too.
  const fs::path witnessFile = vltest::MakeTempDir("witness") / "witness.wav";
  WriteWav(witnessFile, 1.5);
  // The witness stream plays on the same device past 0.1 seconds and is freed before the paused
  // preview is compared.
  const AudioHandle witness = AudioStreamCreateFile(witnessFile.string(), AUDIO_UNICODE | AUDIO_SAMPLE_FLOAT);
  ASSERT_NE(witness, 0u);
  ASSERT_TRUE(AudioChannelPlay(witness, true));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return AudioChannelGetPosition(witness, AUDIO_POS_BYTE) > AudioChannelSeconds2Bytes(witness, 0.1);
      },
      vltest::EventWaitMs));
  AudioStreamFree(witness);
  EXPECT_EQ(AudioChannelGetPosition(Window->PreviewPage->Preview->Stream(), AUDIO_POS_BYTE), at);
  Click(Window->PreviewPage->PauseButton);
  ExpectPlaying(QStringLiteral("short.wav"));
  // Resuming continues from the paused position, never before it.
  EXPECT_GE(AudioChannelGetPosition(Window->PreviewPage->Preview->Stream(), AUDIO_POS_BYTE), at);

  // The device plays the file out; the next tick of the position timer stops the preview.
  EXPECT_TRUE(
      QTest::qWaitFor([this] { return Window->PreviewPage->Preview->Stream() == 0; }, vltest::EventWaitMs));
  ExpectPlaying({});
  EXPECT_EQ(Status(), QString());
}

TEST_F(PreviewPlayerTest, TheTimerLeavesADraggedBarAloneAndTheReleaseSeeks) {
  FakeClockAudio* clock = UseFakeClock();
  PlayNewFile("song.wav", 60);
  const AudioHandle stream = Window->PreviewPage->Preview->Stream();
  QSlider* bar = Window->PreviewPage->PosTrackBar;
  const int y = bar->height() / 2;
  // A press in the bar's middle starts a drag. On a 60-second bar that lands well past 10.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, y));
  EXPECT_TRUE(Window->PreviewPage->PositionDragging);
  const int pressed = bar->value();
  EXPECT_GT(pressed, 10);
  clock->Clock[stream] = 5.0;
  // One timer tick is called directly. While dragging, it must leave the bar at the pressed value
  // even though the clock reads 5 seconds.
  Window->PreviewPage->PositionTimerTimer();
  EXPECT_EQ(bar->value(), pressed);

  QTest::mouseMove(bar, QPoint(bar->width() * 3 / 4, y));
  const int moved = bar->value();
  EXPECT_GT(moved, pressed);
  // While dragging, the position text follows the bar, not the stream.
  EXPECT_EQ(Window->PreviewPage->PosLabel->text(),
            QString::fromStdString("Position: " + TPreviewPlayer::TimeText(moved)));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, y));
  EXPECT_FALSE(Window->PreviewPage->PositionDragging);
  // Releasing seeks the stream to the bar's value in seconds.
  EXPECT_DOUBLE_EQ(clock->Clock[stream], moved);
  // The timer shows whole seconds, halves rounded to the even second.
  for (const auto& [at, shown] : {std::pair{20.5, 20}, std::pair{21.5, 22}, std::pair{21.4, 21}}) {
    clock->Clock[stream] = at;
    Window->PreviewPage->PositionTimerTimer();
    EXPECT_EQ(bar->value(), shown) << at;
  }
}

TEST_F(PreviewPlayerTest, AFileThatCannotBeOpenedLeavesNothingPlaying) {
  const fs::path dir = vltest::MakeTempDir("broken");
  WriteWav(dir / "good.wav", 20);
  // 4096 bytes of one repeated value give a file named .mp3 that is not audio.
  vltest::WriteFile(dir / "bad.mp3", std::string(4096, '\x5a'));
  const auto images = ShowGroup({dir / "good.wav", dir / "bad.mp3"});
  const QString cannot =
      QStringLiteral("Cannot play file. Either the file is corrupt or the decoder library not found.");

  // Selected while nothing plays: only the status bar tells.
  ClickRow(images[1]);
  // While idle, the unplayable row only sets the status text and opens no stream.
  EXPECT_EQ(Status(), cannot);
  EXPECT_EQ(Window->PreviewPage->Preview->Stream(), 0u);

  ClickRow(images[0]);
  Click(Window->PreviewPage->PlayButton);
  ExpectPlaying(QStringLiteral("good.wav"));
  // Continuing to an unplayable row stops the preview and clears the total, and it still shows no
  // message box.
  ClickRow(images[1]);  // continues with the selected row, which cannot play
  ExpectPlaying({});
  EXPECT_EQ(Status(), cannot);
  EXPECT_EQ(Window->PreviewPage->TotalLabel->text(), QString());
  EXPECT_TRUE(Prompts->Calls.empty());  // no message box
}

}  // namespace
