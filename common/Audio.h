// The viewer's player of sound effects (WAV files) and background music,
// over SDL's audio and SDL_mixer. Without an audio device every operation
// does nothing.
#pragma once

#include <map>
#include <set>
#include <string>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

class Audio {
public:
  Audio();
  Audio(Audio const&) = delete;
  Audio& operator=(Audio const&) = delete;
  ~Audio();

  // Music loops for ever; a volume given here becomes the default.
  void playMusic(const std::string& fileName);
  void playMusic(const std::string& fileName, float volume);
  void setCurrentMusicVolume(float volume);
  void stopMusic();

  void playSound(const std::string& fileName, float volume);
  void beep(float volume);
  // Looping a name that already loops stops the earlier loop first.
  void loopSound(const std::string& fileName, float volume);
  void stopSound(const std::string& fileName);

  // A file that cannot be loaded warns once and plays nothing.
  void loadSound(const std::string& fileName);
  bool isSoundLoaded(std::string const& fileName) const;

  // 0 to 1 onto the mixer's 0 to 128, halves away from zero.
  static int floatVolumeToIntVolume(float volume);

private:
  void playSoundOnFreeChannel(const std::string& fileName, float volume, int loops);

  Mix_Music* currentMusic;
  std::string currentMusicFileName;
  std::map<std::string, Mix_Chunk*> loadedSounds;
  std::set<std::string> unloadableSounds;
  std::map<std::string, int> playingLoops;
  float defaultMusicVolume;
  bool startedWithSuccess;
};

extern Audio* theAudio;
