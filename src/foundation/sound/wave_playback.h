#pragma once
// Acoustic signals of the calibration and test stands ("Run.wav",
// "Attention.wav"...), played through Qt Multimedia by the program's module
// of late sound (late_sound.h), opened with the first sound.

#include <string>

namespace foundation {

// The file PlayWaveFile plays for `name`: `name` itself when it is an
// existing file, else ProgramFolder + "Wave/" + name, else
// ProgramFolder + name; an empty text when none exists.
std::string FindWaveFile(const std::string& name);

}  // namespace foundation

// Starts playing the wave file found for `name` and returns at once; a sound
// still playing is cut off. Silent when no file is found, when the program
// has no Qt application object, when there is no audio output, or when the
// sound module cannot be opened (the reason goes to the program log).
// May be called from any thread; playing happens on the application thread.
void PlayWaveFile(const std::string& name);
// Stops the sound PlayWaveFile started (also one still being read); nothing
// when none plays. May be called from any thread: off the application thread
// the stop follows the sounds that thread asked for before it.
void StopWaveFile();

// Where the program's sound stands, for checks on the application thread:
// no sound requested yet, the file is being read, the file was read and is
// playable, or the file could not be read.
enum class WavePlaybackState { None, Loading, Ready, Error };
namespace foundation {

WavePlaybackState WavePlaybackStatus();
// Whether the program's sound is playing (or waits to play once read).
bool WavePlaying();

}  // namespace foundation
