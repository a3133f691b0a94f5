/*
 * Plays sounds and one piece of music at a time through SDL_mixer, keeping each loaded sound in
 * memory until destruction. The constructor opens the device and records the outcome in
 * startedWithSuccess, which the public methods check, directly or through the method they call,
 * before they touch the mixer. Sounds pass through playSoundOnFreeChannel, which loads them on
 * first use, while playingLoops remembers the channel of a loop so that stopSound can find it.
 */
#include "Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "TerminalText.h"

namespace {

const int samplesPerSecond = 22050;
const Uint16 sampleFormat = AUDIO_S16LSB;
const int channelsNo = 2;
const int chunkSize = 1024;
const int mixingChannelsNo = 50;

const char* const silentSession = "Sound and music will not be played in this session, sorry.\n";

}  // namespace

Audio* theAudio = nullptr;

Audio::Audio()
    : currentMusic(nullptr), defaultMusicVolume(0.5f), startedWithSuccess(true) {
  if (theAudio != nullptr) {
    std::fputs("FATAL: creating more than one instance of Audio\n", stderr);
    std::exit(1);
  }
  theAudio = this;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
    std::fputs("Warning: SDL_InitSubSystem(SDL_INIT_AUDIO) failed.\n", stderr);
    std::fputs(silentSession, stderr);
    startedWithSuccess = false;
    return;
  }
  if (Mix_OpenAudio(samplesPerSecond, sampleFormat, channelsNo, chunkSize) < 0) {
    std::fputs("Warning: SDL_mixer couln't open audio.\n", stderr);
    std::fputs(silentSession, stderr);
    // Shut down here because the destructor leaves SDL alone when startedWithSuccess is false.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    startedWithSuccess = false;
    return;
  }
  Mix_AllocateChannels(mixingChannelsNo);
}

Audio::~Audio() {
  if (startedWithSuccess) {
    Mix_HaltMusic();
    // Music and sounds must be freed before Mix_CloseAudio, while the mixer is still open.
    if (currentMusic != nullptr)
      Mix_FreeMusic(currentMusic);
    for (auto const& [name, sound] : loadedSounds) Mix_FreeChunk(sound);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  theAudio = nullptr;
}

void Audio::playMusic(const std::string& fileName) {
  if (!startedWithSuccess)
    return;
  Mix_HaltMusic();
  // The same name again restarts the music already in memory. After a failed load currentMusic is
  // null, so the next call tries the file again.
  if (currentMusic == nullptr || fileName != currentMusicFileName) {
    if (currentMusic != nullptr)
      Mix_FreeMusic(currentMusic);
    currentMusic = Mix_LoadMUS(fileName.c_str());
    currentMusicFileName = fileName;
  }
  Mix_VolumeMusic(floatVolumeToIntVolume(defaultMusicVolume));
  if (currentMusic != nullptr)
    Mix_PlayMusic(currentMusic, -1);
}

void Audio::playMusic(const std::string& fileName, float volume) {
  if (!startedWithSuccess)
    return;
  playMusic(fileName);
  setCurrentMusicVolume(volume);
}

void Audio::setCurrentMusicVolume(float volume) {
  if (!startedWithSuccess)
    return;
  defaultMusicVolume = volume;
  Mix_VolumeMusic(floatVolumeToIntVolume(volume));
}

void Audio::stopMusic() {
  if (!startedWithSuccess)
    return;
  Mix_HaltMusic();
}

void Audio::playSound(const std::string& fileName, float volume) {
  if (!startedWithSuccess)
    return;
  playSoundOnFreeChannel(fileName, volume, 0);
}

void Audio::beep(float volume) { playSound("beep.wav", volume); }

void Audio::loopSound(const std::string& fileName, float volume) {
  if (!startedWithSuccess)
    return;
  // playingLoops holds one channel per name: without this stop, the new channel would overwrite
  // the earlier one, and stopSound could no longer reach that loop.
  stopSound(fileName);
  playSoundOnFreeChannel(fileName, volume, -1);
}

void Audio::stopSound(const std::string& fileName) {
  if (!startedWithSuccess)
    return;
  auto loop = playingLoops.find(fileName);
  if (loop == playingLoops.end())
    return;
  Mix_HaltChannel(loop->second);
  playingLoops.erase(loop);
}

void Audio::loadSound(const std::string& fileName) {
  if (!startedWithSuccess || isSoundLoaded(fileName) || unloadableSounds.count(fileName))
    return;
  Mix_Chunk* sound = Mix_LoadWAV(fileName.c_str());
  if (sound == nullptr) {
    std::fprintf(stderr, "Warning: Audio::loadSound(): could not load %s\n", textForTerminal(fileName).c_str());
    unloadableSounds.insert(fileName);
    return;
  }
  loadedSounds[fileName] = sound;
}

bool Audio::isSoundLoaded(std::string const& fileName) const {
  // Without a device, true tells the caller that nothing is left to load.
  if (!startedWithSuccess)
    return true;
  return loadedSounds.count(fileName) != 0;
}

int Audio::floatVolumeToIntVolume(float volume) {
  // For example, 0.5 gives 64, and 0.7 gives 89.6, which rounds to 90.
  return static_cast<int>(std::lround(volume * 128));
}

void Audio::playSoundOnFreeChannel(const std::string& fileName, float volume, int loops) {
  loadSound(fileName);
  auto loaded = loadedSounds.find(fileName);
  if (loaded == loadedSounds.end())
    return;
  Mix_VolumeChunk(loaded->second, floatVolumeToIntVolume(volume));
  // Channel -1 asks for the first free one; the result is -1 when none is free, and then no loop
  // is recorded. A loops value of 0 plays once, -1 endlessly.
  int channel = Mix_PlayChannel(-1, loaded->second, loops);
  if (loops != 0 && channel >= 0)
    playingLoops[fileName] = channel;
}
