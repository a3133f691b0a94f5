// Sound and music through SDL's disk audio driver: the mixed output is a
// file of 16-bit stereo samples, read back and measured. The fixtures hold
// constant levels, so every sample shows which sounds were playing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "../models/ModelFixtures.h"
#include "Audio.h"

namespace {

using fixtures::TemporaryDirectory;

// Two channels of two bytes each.
const std::size_t bytesPerFrame = 4;
// Turns durations into frame counts: a tenth of a second is 2205 frames. The mixer has to run at
// the same rate for the timings below to hold.
const std::size_t framesPerSecond = 22050;
// What the mixer may have mixed but not yet written when a call is made:
// a few chunks of 1024 frames (the driver's buffer and the file's).
const std::size_t framesInFlight = 6 * 1024;

class AudioTest : public testing::Test {
protected:
  // SDL reads these variables when it opens the audio device, so they must be set before a test
  // constructs its Audio. The delay, in milliseconds, paces the disk driver's writes; a chunk of
  // 1024 frames lasts about 46 ms when heard, so the output grows faster than real time.
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "10", 1);
  }

  // A sound of the given (level, seconds) stretches, by wav.py.
  std::string sound(std::string const& name, std::vector<std::pair<int, double>> const& stretches) {
    // A stretch {8000, 0.1} becomes the argument 8000:0.100000, a constant sample value held for a
    // tenth of a second.
    std::vector<std::string> arguments{"python3", fixtures::script("wav.py"), directory.path(name)};
    for (auto const& [level, seconds] : stretches)
      arguments.push_back(std::to_string(level) + ":" + std::to_string(seconds));
    if (fixtures::run(arguments) != 0) throw std::runtime_error("wav.py failed");
    return directory.path(name);
  }

  // A frame written only in part is rounded away, and a file that does not exist yet counts as 0
  // frames.
  std::size_t framesWritten() const {
    struct stat status;
    return stat(output.c_str(), &status) == 0 ? std::size_t(status.st_size) / bytesPerFrame : 0;
  }

  // Waits until the output holds `frames` more frames than now; the count then.
  std::size_t playFor(std::size_t frames) {
    std::size_t const target = framesWritten() + frames;
    // Polls every 5 ms, at most 2000 times, so a stalled driver fails the test after some ten
    // seconds instead of hanging it.
    for (int i = 0; i < 2000 && framesWritten() < target; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(framesWritten(), target) << "the disk driver stopped writing";
    return framesWritten();
  }

  // The left samples of the output from frame `from` to frame `to`.
  std::vector<int> samples(std::size_t from = 0, std::size_t to = SIZE_MAX) const {
    std::string bytes = fixtures::readFile(output);
    std::vector<int> left;
    // The condition on frame + 1 leaves out a last frame that is not complete yet, since the
    // driver may still be writing while the file is read.
    for (std::size_t frame = from; frame < to && (frame + 1) * bytesPerFrame <= bytes.size(); ++frame) {
      // The left sample is the first two bytes of a frame, in the machine's byte order. Copying
      // them avoids a misaligned read from the string's buffer.
      std::int16_t sample;
      std::memcpy(&sample, bytes.data() + frame * bytesPerFrame, sizeof sample);
      left.push_back(sample);
    }
    return left;
  }

  // Largest magnitude, so negative samples count as well. An empty list gives 0, just as silence
  // does.
  static int peak(std::vector<int> const& values) {
    int highest = 0;
    for (int v : values) highest = std::max(highest, std::abs(v));
    return highest;
  }

  static bool holds(std::vector<int> const& values, int level) {
    return std::find(values.begin(), values.end(), level) != values.end();
  }

  // Declared before output, whose initializer asks it for a path; members are initialized in the
  // order of their declaration.
  TemporaryDirectory directory;
  std::string output = directory.path("output.raw");
};

TEST_F(AudioTest, VolumesMapOntoTheMixersScale) {
  struct Case {
    float volume;
    int mixerVolume;
  };
  // The scale is volume * 128 rounded to the nearest integer: 0.2 gives 25.6 and so 26, and 0.5 /
  // 128 gives exactly 0.5 and so 1. Negative volumes are not clamped.
  for (Case c : {Case{0, 0}, Case{0.5f, 64}, Case{1, 128}, Case{0.25f, 32}, Case{0.2f, 26},
                 Case{0.5f / 128, 1}, Case{-0.5f, -64}})
    EXPECT_EQ(Audio::floatVolumeToIntVolume(c.volume), c.mixerVolume) << c.volume;
}

TEST_F(AudioTest, ASoundPlaysOnceAtTheRequestedVolume) {
  std::string const level = sound("level.wav", {{8000, 0.1}});
  std::map<float, int> peaks;
  // The louder pass comes first. If the second Audio did not start the output file anew, the peak
  // of 8000 would still be found in the pass at half volume.
  for (float volume : {1.0f, 0.5f}) {
    {
      Audio audio;
      // Waits until the driver is really writing before the sound starts.
      playFor(1024);
      audio.playSound(level, volume);
      // Long enough for the whole sound to reach the file, even behind chunks mixed before it
      // began. The further tenth of a second below would hold a second playing if the sound
      // repeated.
      playFor(framesPerSecond / 10 + framesInFlight);
      playFor(framesPerSecond / 10);
    }
    // Read after the Audio is gone, when the output no longer grows.
    std::vector<int> const played = samples();
    peaks[volume] = peak(played);
    EXPECT_EQ(played.back(), 0) << "played once, volume " << volume;
  }
  EXPECT_EQ(peaks[1.0f], 8000);
  EXPECT_EQ(peaks[0.5f], 4000);
}

TEST_F(AudioTest, MusicLoopsAtTheDefaultVolume) {
  std::string const pulse = sound("pulse.wav", {{6000, 0.05}, {0, 0.05}});
  {
    Audio audio;
    audio.playMusic(pulse);
    playFor(framesPerSecond + framesInFlight);
  }
  std::vector<int> const played = samples();
  int pulses = 0;
  // Counts steps from silence to sound. One second holds about ten periods of 0.05 s sound and
  // 0.05 s silence; asking for 8 leaves room for the start and end.
  for (std::size_t i = 1; i < played.size(); ++i)
    if (played[i] != 0 && played[i - 1] == 0) ++pulses;
  EXPECT_GE(pulses, 8) << "a pulse every tenth of a second";
  EXPECT_EQ(peak(played), 3000) << "music starts at half volume";
}

TEST_F(AudioTest, AMusicVolumeStaysForTheNextMusic) {
  std::string const first = sound("first.wav", {{6000, 0.2}});
  std::string const second = sound("second.wav", {{10000, 0.2}});
  {
    Audio audio;
    audio.playMusic(first, 0.25f);
    playFor(framesPerSecond / 10 + framesInFlight);
    // No volume is given, so the 0.25 of the first music has to carry over: 6000 * 0.25 = 1500,
    // then 10000 * 0.25 = 2500. At the default half volume the second would reach 5000.
    audio.playMusic(second);
    playFor(framesPerSecond / 10 + framesInFlight);
    audio.stopMusic();
    // Lets the silence after the stop reach the file, past what had been mixed already.
    playFor(framesInFlight);
  }
  std::vector<int> const played = samples();
  EXPECT_TRUE(holds(played, 1500));
  EXPECT_TRUE(holds(played, 2500)) << "the second music at the first one's volume";
  EXPECT_EQ(peak(played), 2500);
  EXPECT_EQ(played.back(), 0) << "stopped";
}

TEST_F(AudioTest, StopSoundHaltsOnlyItsOwnLoop) {
  // The levels are chosen so that each sum tells which sounds are playing: all three give 4000 +
  // 1000 + 300 = 5300, b and c alone 1300. The sound c lasts 3 s, longer than both waits together.
  std::string const a = sound("a.wav", {{4000, 0.1}});
  std::string const b = sound("b.wav", {{1000, 0.1}});
  std::string const c = sound("c.wav", {{300, 3}});
  std::size_t stoppedAt;
  {
    Audio audio;
    audio.loopSound(a, 1);
    audio.loopSound(b, 1);
    audio.playSound(c, 1);
    playFor(framesPerSecond / 2 + framesInFlight);
    audio.stopSound(a);
    audio.stopSound(c);  // only played, not looped: goes on
    stoppedAt = framesWritten();
    playFor(framesPerSecond / 2 + framesInFlight);
  }
  EXPECT_TRUE(holds(samples(0, stoppedAt), 5300));
  // Chunks mixed before the stop may still be written after it, so that many frames are skipped
  // before measuring.
  std::vector<int> const after = samples(stoppedAt + framesInFlight);
  // Guards the peak below: too short a remainder would say little about which loops go on.
  ASSERT_GT(after.size(), framesPerSecond / 4);
  EXPECT_EQ(peak(after), 1300) << "b and c go on";
  EXPECT_TRUE(holds(after, 1300));
}

TEST_F(AudioTest, LoopingANameTwiceLeavesOneLoopToStop) {
  std::string const a = sound("a.wav", {{4000, 0.1}});
  std::size_t stoppedAt;
  {
    Audio audio;
    audio.loopSound(a, 1);
    playFor(framesPerSecond / 20);
    // The first loop is still playing here. If it kept its channel the two would add up to 8000,
    // and stopping the name could leave one of them running.
    audio.loopSound(a, 1);
    playFor(framesPerSecond / 2);
    audio.stopSound(a);
    stoppedAt = framesWritten();
    playFor(framesPerSecond / 2 + framesInFlight);
  }
  EXPECT_EQ(peak(samples(0, stoppedAt)), 4000) << "one loop at a time";
  EXPECT_EQ(peak(samples(stoppedAt + framesInFlight)), 0) << "no loop left playing";
}

TEST_F(AudioTest, ALoopWithoutAFreeChannelIsNotRecorded) {
  std::string const filler = sound("filler.wav", {{100, 3}});
  std::string const loop = sound("loop.wav", {{1000, 0.1}});
  std::size_t stoppedAt;
  {
    Audio audio;
    // Each filler adds 100, so 50 of them playing give the 5000 checked below; a halted channel
    // would lower the sum, and the loop would raise it by 1000.
    for (int i = 0; i < 50; ++i) audio.playSound(filler, 1);  // every channel
    audio.loopSound(loop, 1);
    // SDL_mixer reports a failed play as channel -1 and takes -1 in a halt as every channel. A
    // loop recorded with that number would silence all the fillers.
    audio.stopSound(loop);  // must not halt every channel
    stoppedAt = framesWritten();
    playFor(framesPerSecond / 2 + framesInFlight);
  }
  std::vector<int> const after = samples(stoppedAt + framesInFlight);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(peak(after), 5000);
  EXPECT_TRUE(holds(after, 5000));
}

TEST_F(AudioTest, ASoundThatCannotBeLoadedWarnsOncePerNameAndPlaysNothing) {
  std::string const notASound = directory.path("not-a-sound.wav");
  fixtures::writeFile(notASound, "RIFF but nothing else");
  std::string const missing = directory.path("tick.wav");
  // Created before the capture starts, so that anything it prints is not mixed into the warnings
  // compared below.
  Audio audio;
  testing::internal::CaptureStderr();
  audio.playSound(missing, 1);
  audio.playSound(missing, 1);
  audio.loopSound(missing, 1);
  // The beep asks for beep.wav by a relative name, so the expected warning depends on no such file
  // being in the working directory.
  audio.beep(1);
  audio.beep(1);
  audio.playSound(notASound, 1);
  audio.stopSound(missing);
  std::string const warnings = testing::internal::GetCapturedStderr();
  // Seven calls leave three warnings, one for each name in order of first use. Stopping the sound
  // that never loaded adds none.
  EXPECT_EQ(warnings, "Warning: Audio::loadSound(): could not load " + missing + "\n" +
                          "Warning: Audio::loadSound(): could not load beep.wav\n" +
                          "Warning: Audio::loadSound(): could not load " + notASound + "\n");
  EXPECT_FALSE(audio.isSoundLoaded(missing));
  playFor(framesInFlight);
  EXPECT_EQ(peak(samples()), 0);
}

TEST_F(AudioTest, SoundsAreLoadedOnceAndKept) {
  std::string const level = sound("level.wav", {{8000, 0.01}});
  Audio audio;
  EXPECT_FALSE(audio.isSoundLoaded(level));
  audio.loadSound(level);
  EXPECT_TRUE(audio.isSoundLoaded(level));
  // The global pointer refers to the one living instance.
  EXPECT_EQ(theAudio, &audio);
}

TEST_F(AudioTest, WithoutAnAudioDeviceEverythingIsSilentAndNothingFails) {
  struct Case {
    char const* what;
    char const* driver;
    char const* file;
  };
  // SDL 1.2 starts its audio subsystem even without a driver; opening the
  // mixer is what fails then.
  Case const cases[] = {
      {"no such audio driver", "no-such-driver", ""},
      {"the device cannot open", "disk", "/nonexistent-directory/output.raw"},
  };
  for (Case const& c : cases) {
    // Overrides what the fixture's SetUp has set, and again must come before the Audio is
    // constructed.
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    setenv("SDL_DISKAUDIOFILE", c.file, 1);
    testing::internal::CaptureStderr();
    {
      Audio audio;
      audio.playSound("missing.wav", 1);
      audio.loopSound("missing.wav", 1);
      audio.stopSound("missing.wav");
      audio.playMusic("missing.ogg", 0.3f);
      audio.setCurrentMusicVolume(0.1f);
      audio.stopMusic();
      audio.beep(1);
      // Without a device each sound counts as loaded, even one with no file, and accordingly no
      // loading warning may appear in the output below.
      EXPECT_TRUE(audio.isSoundLoaded("missing.wav")) << c.what;
    }
    std::string const printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Warning: SDL_mixer couln't open audio.\n"
                           "Sound and music will not be played in this session, sorry.\n"),
              std::string::npos)
        << c.what << ": " << printed;
    EXPECT_EQ(printed.find("loadSound"), std::string::npos) << c.what;
    // Checked after the scope has ended: the pointer must not outlive the instance, and the next
    // case creates another one.
    EXPECT_EQ(theAudio, nullptr);
  }
}

// Not of the fixture: the death test's child starts afresh and ends without
// removing the fixture's directory.
TEST(AudioDeathTest, ASecondInstanceIsFatal) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  // In this style the child process runs the test again from its start instead of going on from a
  // fork, which matters as audio may have threads running. The child thus creates its own first
  // instance before the second one ends it with code 1.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  Audio audio;
  EXPECT_EXIT(Audio(), testing::ExitedWithCode(1), "FATAL: creating more than one instance of Audio\n");
}

}  // namespace
