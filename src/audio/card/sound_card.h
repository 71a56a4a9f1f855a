#pragma once
// The sound card's input and output devices, from the program's module of
// late sound (foundation/sound/late_sound.h: Qt Multimedia), opened with the
// first of these calls.

#include <string>
#include <vector>

namespace audio {

// The names of the sound card's input and output devices, in the order
// their numbers count (a device number is an index in this list; -1 is the
// default device); none without the module.
std::vector<std::string> InputDeviceNames();
std::vector<std::string> OutputDeviceNames();
// Makes RealAudioIn and RealAudioOut open the sound card's devices. The
// devices made belong to the thread that opens them, which must run an
// event loop. Without the module a device cannot be opened (Error::NoDevice),
// and the reason goes to the program log.
void InstallSoundCardDevices();

}  // namespace audio
