#pragma once

#include <cstdint>

// Steam voice as a local stand-in: the microphone is SDL2's default capture device at 11,025 samples
// per second, mono, signed 16-bit, and the compressed form is one format byte followed by one 8-bit
// mu-law code per sample. The calls themselves are ISteamUser's (SteamMatchmaking.h) and
// ISteamFriends::SetInGameVoiceSpeaking. Main thread only. As Steam does, GetVoice hands over no
// silence: capture whose samples all stay below about -42 dB of full scale answers
// k_EVoiceResultNoData once a quarter of a second of it followed the last louder sample.
//
// Environment:
//   PIMLOX_VOICE_SOURCE=sine  the microphone is a 440 Hz tone generated on the wall clock, so no
//                             capture device is needed.
// Without the tone and without a capture device that opens, recording never starts: GetVoice answers
// k_EVoiceResultNotRecording.

enum EVoiceResult {
    k_EVoiceResultOK = 0,
    k_EVoiceResultNotInitialized = 1,
    k_EVoiceResultNotRecording = 2,
    k_EVoiceResultNoData = 3,
    k_EVoiceResultBufferTooSmall = 4,
    k_EVoiceResultDataCorrupted = 5,
    k_EVoiceResultRestricted = 6,
    k_EVoiceResultUnsupportedCodec = 7,
};

namespace Platform {

// The capture and playback rate of the voice, samples per second.
constexpr uint32_t kVoiceSampleRate = 11025;
// The first byte of every compressed voice packet: mu-law at kVoiceSampleRate, mono.
constexpr uint8_t kVoiceFormatMuLaw = 0x4D;
// Samples captured and not yet taken by GetVoice are kept up to one second; older ones are dropped.
constexpr uint32_t kVoicePendingSamples = kVoiceSampleRate;
// The tone of PIMLOX_VOICE_SOURCE=sine: its frequency in Hz and its peak.
constexpr double kVoiceToneFrequency = 440.0;
constexpr int16_t kVoiceTonePeak = 8000;

// G.711 mu-law coding of one sample (the input is clipped at 32,635 as the codec requires).
uint8_t muLawCompress(int16_t sample);
int16_t muLawExpand(uint8_t code);
// The largest error the coding may make at sample: one quantisation step of its segment.
int32_t muLawStep(int16_t sample);

} // namespace Platform
