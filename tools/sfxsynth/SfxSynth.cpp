/*
 * Turns an XML description of sounds into WAV samples and a manifest that names them, and writes
 * both to a folder. synthesise walks the children of the root and gives effects and songs to their
 * builders, which read attributes through one shared Reader, render tones into tracks, and append
 * samples to the Output and events to a text stream. The streams are joined into the manifest only
 * after the last child succeeded; a failure empties the Output and passes on the Reader's message.
 * writeOutput is a separate step for the finished Output.
 */
#include "sfxsynth/SfxSynth.h"

#include "sfxsynth/Synth.h"

#include "xml/TinyXmlText.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace SfxSynth {

namespace {

// Tied to the cases of renderStem, where 7 is the default case, and to the peaks in buildSong; a
// change must reach both.
constexpr int kStemCount = 7;
constexpr double kMaxSeconds = 60.0;

// Names go into file names and, without escaping, into manifest attributes, so quotes, slashes,
// dots and spaces must not pass. A missing attribute arrives as null and is refused.
bool isPlainName(const char* text)
{
    if (text == nullptr || *text == '\0' || std::strlen(text) > 64)
        return false;
    for (const char* c = text; *c; ++c) {
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_'))
            return false;
    }
    return true;
}

struct Reader
{
    std::string error;

    // A missing attribute yields the fallback, which is not tested against the range. A present
    // one must be a number up to its last character and lie within low and high: "1.5x" and an
    // empty text are refused, and so is NaN, which would pass both range comparisons.
    bool number(const TiXmlElement* e, const char* name, double fallback, double low, double high, double& out)
    {
        const char* text = e->Attribute(name);
        if (text == nullptr) {
            out = fallback;
            return true;
        }
        char* end = nullptr;
        out = std::strtod(text, &end);
        if (end == text || *end != '\0' || !std::isfinite(out) || out < low || out > high) {
            error = std::string("<") + e->Value() + "> has a bad " + name + " \"" + text + "\"";
            return false;
        }
        return true;
    }

    bool numbers(const TiXmlElement* e, const char* name, std::vector<double>& out)
    {
        const char* text = e->Attribute(name);
        std::istringstream in(text ? text : "");
        double v = 0;
        while (in >> v)
            out.push_back(v);
        // The loop ends at the end of the text or at a word that is no number, and eof tells these
        // apart: "0 3 x" stops at x and is refused. A missing attribute gives an empty list, which
        // is refused as well.
        if (!in.eof() || out.empty() || out.size() > 16) {
            error = std::string("<") + e->Value() + "> has a bad list " + name;
            return false;
        }
        return true;
    }
};

bool readWave(const char* text, Wave& wave)
{
    static const struct
    {
        const char* name;
        Wave wave;
    } kWaves[] = {{"sine", Wave::Sine},   {"triangle", Wave::Triangle}, {"square", Wave::Square},
                  {"noise", Wave::Noise}, {"bell", Wave::Bell},         {"pluck", Wave::Pluck}};
    for (const auto& entry : kWaves) {
        if (text != nullptr && std::strcmp(text, entry.name) == 0) {
            wave = entry.wave;
            return true;
        }
    }
    return false;
}

// 32-bit FNV-1a. It gives the same value on each run and platform, which std::hash does not
// promise, so the numbers buildEffect derives from it for its tones are repeatable.
uint32_t hashName(const std::string& name)
{
    uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

std::string number(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// ---- Effects ----

bool buildEffect(Reader& reader, const TiXmlElement* e, int rate, Output& output, std::ostringstream& sfx)
{
    const char* name = e->Attribute("name");
    if (!isPlainName(name)) {
        reader.error = "an <effect> needs a name of a-z, 0-9 and _";
        return false;
    }
    double volume = 1.0;
    double loop = 0.0;
    if (!reader.number(e, "volume", 1.0, 0.0, 2.0, volume) || !reader.number(e, "loop", 0.0, 0.0, kMaxSeconds, loop))
        return false;
    std::vector<Tone> tones;
    double end = 0.0;
    for (const TiXmlElement* t = e->FirstChildElement("tone"); t; t = t->NextSiblingElement("tone")) {
        Tone tone;
        if (!readWave(t->Attribute("wave"), tone.wave)) {
            reader.error = std::string("effect ") + name + ": a tone has an unknown wave";
            return false;
        }
        // The order matters: "to" falls back to the "from" just read, so a tone without it keeps
        // one pitch.
        if (!reader.number(t, "start", 0.0, 0.0, kMaxSeconds, tone.start) ||
            !reader.number(t, "length", 0.1, 0.001, kMaxSeconds, tone.length) ||
            !reader.number(t, "from", 440.0, 10.0, 20000.0, tone.from) ||
            !reader.number(t, "to", tone.from, 10.0, 20000.0, tone.to) ||
            !reader.number(t, "attack", 0.005, 0.0005, kMaxSeconds, tone.attack) ||
            !reader.number(t, "gain", 0.5, 0.0, 2.0, tone.gain) ||
            !reader.number(t, "soften", 0.0, 0.0, 20000.0, tone.soften))
            return false;
        const char* sustained = t->Attribute("sustained");
        tone.sustained = sustained != nullptr && std::strcmp(sustained, "true") == 0;
        // The latest end, not the sum: tones at 0 for 0.3 s and at 0.2 for 0.5 s give 0.7, and the
        // unlooped track is 0.71 s long.
        end = std::max(end, tone.start + tone.length);
        tones.push_back(tone);
    }
    if (tones.empty()) {
        reader.error = std::string("effect ") + name + " has no tone";
        return false;
    }
    Track track(rate, loop > 0.0 ? loop : end + 0.01, loop > 0.0);
    // Each tone gets its own number from the effect's name and its place, so renaming the effect
    // or reordering its tones changes what is passed.
    for (size_t i = 0; i < tones.size(); ++i)
        track.add(tones[i], hashName(name) + static_cast<uint32_t>(i));
    track.normalise(0.8);
    const std::string file = std::string(name) + ".wav";
    output.samples.push_back({file, encodeWav(track.getSamples(), rate)});
    sfx << "    <event name=\"" << name << "\" volume=\"" << number(volume) << "\" pan=\"position_x\">\n"
        << "      <parameter name=\"value\" min=\"-0.5\" max=\"1\" value=\"1\"/>\n"
        << "      <parameter name=\"position_x\" min=\"0\" max=\"1\" value=\"0.5\"/>\n"
        << "      <parameter name=\"keyoff\" min=\"0\" max=\"1\" value=\"0\" keyoff=\"4\"/>\n"
        << "      <layer sample=\"" << file << "\" loop=\"" << (loop > 0.0 ? "true" : "false") << "\">\n"
        << "        <follow parameter=\"value\"/>\n"
        << "        <follow parameter=\"keyoff\" invert=\"true\"/>\n"
        << "      </layer>\n"
        << "    </event>\n";
    return true;
}

// ---- Songs ----

struct Song
{
    std::string name;
    // Seconds per beat; 0.6 is a tempo of 100.
    double beat = 0.6;
    double root = 57;
    std::vector<double> chords;
    // Non-zero marks a minor chord; a list shorter than chords starts again from its first entry.
    std::vector<double> minor;
    int barsPerChord = 1;
    uint32_t seed = 1;

    double barLength() const { return beat * 4.0; }
    // Four chords of one bar at 0.6 s per beat last 9.6 s.
    double length() const { return barLength() * barsPerChord * static_cast<double>(chords.size()); }
    // The chord tones (root, third, fifth) of bar b as MIDI notes in the octave above base.
    double chordTone(size_t bar, int degree, double base) const
    {
        // Needs non-empty lists and a barsPerChord of at least 1, as buildSong ensures, or the
        // divisions are by zero. With two bars per chord and four chords, bar 5 uses chord 2.
        const size_t c = (bar / barsPerChord) % chords.size();
        const double third = minor[c % minor.size()] != 0.0 ? 3.0 : 4.0;
        const double steps[3] = {0.0, third, 7.0};
        const int octave = degree / 3;
        // The chord's root is folded into one octave, so the register is set by base and not by
        // the song's root. Root 57 with a chord of 5 gives 62, folded to 2; on base 48 the minor
        // third an octave up, degree 4, is 48 + 2 + 3 + 12 = 65.
        return base + std::fmod(root + chords[c], 12.0) + steps[degree % 3] + 12.0 * octave;
    }
    size_t barCount() const { return chords.size() * static_cast<size_t>(barsPerChord); }
};

Tone note(Wave wave, double start, double length, double midi, double gain, double attack)
{
    Tone tone;
    tone.wave = wave;
    tone.start = start;
    tone.length = length;
    tone.from = tone.to = noteFrequency(midi);
    tone.gain = gain;
    tone.attack = attack;
    return tone;
}

// The seven stems: 1 pad, 2 bass, 3 arpeggio, 4 melody, 5 soft percussion, 6 counter line, 7 shimmer.
void renderStem(const Song& song, int stem, Track& track)
{
    // Seeded by song and stem, so the picks of one stem do not depend on the others.
    uint32_t random = song.seed * 7919u + static_cast<uint32_t>(stem);
    // A linear congruential generator. The upper bits are used because its low bits repeat after
    // short periods. Each call advances the state, so an added or removed call changes the picks
    // that follow in the stem.
    auto pick = [&](uint32_t range) {
        random = random * 1103515245u + 12345u;
        return (random >> 16) % range;
    };
    const double bar = song.barLength();
    const double b = song.beat;
    for (size_t i = 0; i < song.barCount(); ++i) {
        const double at = bar * static_cast<double>(i);
        switch (stem) {
        case 1:
            for (int d = 0; d < 3; ++d) {
                Tone pad = note(Wave::Sine, at, bar * 1.1, song.chordTone(i, d, 48), 0.25, bar * 0.35);
                pad.sustained = true;
                track.add(pad, 0);
                Tone air = note(Wave::Triangle, at, bar * 1.1, song.chordTone(i, d, 48) + 0.06, 0.08, bar * 0.4);
                air.sustained = true;
                air.soften = 1200;
                track.add(air, 0);
            }
            break;
        case 2:
            // Root on the first beat and fifth on the third, doubled an octave higher (45 is 33 +
            // 12).
            for (int beat : {0, 2}) {
                track.add(note(Wave::Sine, at + b * beat, b * 1.8, song.chordTone(i, beat == 0 ? 0 : 2, 33), 0.6, 0.01), 0);
                track.add(note(Wave::Triangle, at + b * beat, b * 0.9, song.chordTone(i, beat == 0 ? 0 : 2, 45), 0.12, 0.01), 0);
            }
            break;
        case 3:
            for (int step = 0; step < 8; ++step) {
                // Degrees 3 and 4 are the root and third of the next octave, so the line rises to
                // the middle of the bar, falls, and ends on its highest tone.
                static const int kPattern[8] = {0, 1, 2, 3, 2, 1, 2, 4};
                track.add(note(Wave::Pluck, at + b * 0.5 * step, b * 0.9, song.chordTone(i, kPattern[step], 60), 0.3, 0.004), 0);
            }
            break;
        case 4: {
            double t = 0.0;
            // Counts in beats. Spans of 1 or 2 need not add up to 4: one of 2 that starts at beat
            // 3 takes t to 5, and its note sounds on into the next bar, which starts at its own
            // time.
            while (t < 4.0) {
                const double span = pick(3) == 0 ? 2.0 : 1.0;
                const int degree = static_cast<int>(pick(4));
                track.add(note(Wave::Bell, at + b * t, b * span * 1.6, song.chordTone(i, degree, 72), 0.3, 0.006), 0);
                t += span;
            }
            break;
        }
        case 5:
            for (int beat = 0; beat < 4; ++beat) {
                if (beat % 2 == 0) {
                    Tone kick = note(Wave::Sine, at + b * beat, 0.28, 0, 0.8, 0.002);
                    kick.from = 110.0;
                    kick.to = 45.0;
                    track.add(kick, 0);
                }
                for (int half = 0; half < 2; ++half) {
                    Tone shaker = note(Wave::Noise, at + b * (beat + 0.5 * half), 0.07, 69, half ? 0.22 : 0.12, 0.004);
                    shaker.soften = 4500;
                    // A different number for each shaker of the song: bar 1, beat 2, second half
                    // gives 8 + 4 + 1 = 13.
                    track.add(shaker, static_cast<uint32_t>(i * 8 + beat * 2 + half));
                }
            }
            break;
        case 6:
            for (int half = 0; half < 2; ++half) {
                Tone line = note(Wave::Triangle, at + b * 2 * half, b * 2.2, song.chordTone(i, half ? 1 : 2, 60), 0.3, 0.08);
                line.soften = 1500;
                track.add(line, 0);
            }
            break;
        default:
            for (int beat = 0; beat < 4; ++beat) {
                // Half of the beats on average stay silent; the others get a tone of the upper
                // octave, degree 3 to 5, half a beat late.
                if (pick(2) == 0)
                    continue;
                track.add(note(Wave::Sine, at + b * (beat + 0.5), b * 3.0, song.chordTone(i, 3 + static_cast<int>(pick(3)), 72), 0.18, 0.01), 0);
            }
            break;
        }
    }
}

bool buildSong(Reader& reader, const TiXmlElement* e, int rate, Output& output, std::ostringstream& music)
{
    Song song;
    const char* name = e->Attribute("name");
    if (!isPlainName(name)) {
        reader.error = "a <song> needs a name of a-z, 0-9 and _";
        return false;
    }
    song.name = name;
    // Reader::number delivers doubles, so the whole-number settings are read into these and cut
    // down afterwards: a bars-per-chord of 2.9 becomes 2.
    double tempo = 100.0;
    double seed = 1.0;
    double barsPerChord = 1.0;
    if (!reader.number(e, "tempo", 100.0, 40.0, 240.0, tempo) || !reader.number(e, "root", 57.0, 24.0, 84.0, song.root) ||
        !reader.number(e, "seed", 1.0, 0.0, 1e6, seed) || !reader.number(e, "bars-per-chord", 1.0, 1.0, 4.0, barsPerChord) ||
        !reader.numbers(e, "chords", song.chords) || !reader.numbers(e, "minor", song.minor))
        return false;
    song.beat = 60.0 / tempo;
    song.seed = static_cast<uint32_t>(seed);
    song.barsPerChord = static_cast<int>(barsPerChord);
    // Tested before anything is rendered. The ranges alone would permit 16 chords of 4 bars at
    // tempo 40, which is 384 s.
    if (song.length() > kMaxSeconds) {
        reader.error = "song " + song.name + " is longer than a minute";
        return false;
    }
    static const double kStemPeaks[kStemCount] = {0.32, 0.4, 0.26, 0.3, 0.3, 0.22, 0.16};
    for (int stem = 1; stem <= kStemCount; ++stem) {
        Track track(rate, song.length(), true);
        renderStem(song, stem, track);
        track.normalise(kStemPeaks[stem - 1]);
        output.samples.push_back({song.name + "_" + std::to_string(stem) + ".wav", encodeWav(track.getSamples(), rate)});
    }
    // The attribute holds names parted by white space; each gets its own event over the same seven
    // samples, which are rendered once.
    std::istringstream events(e->Attribute("events") ? e->Attribute("events") : "");
    std::string event;
    int count = 0;
    while (events >> event) {
        if (!isPlainName(event.c_str())) {
            reader.error = "song " + song.name + " names a bad event \"" + event + "\"";
            return false;
        }
        ++count;
        music << "    <event name=\"" << event << "\">\n"
              << "      <parameter name=\"section\" min=\"0\" max=\"1\" value=\"0\"/>\n";
        for (int stem = 1; stem <= kStemCount; ++stem)
            music << "      <parameter name=\"track" << stem << "\" min=\"0\" max=\"1\" value=\"0\"/>\n";
        for (int life = 1; life <= 3; ++life)
            music << "      <parameter name=\"life_death" << life << "\" min=\"0\" max=\"1\" value=\"1\"/>\n";
        for (int stem = 1; stem <= kStemCount; ++stem) {
            // At 0.6 each, all seven stems at full volume stay clear of the output's limit.
            music << "      <layer sample=\"" << song.name << "_" << stem << ".wav\" loop=\"true\" volume=\"0.6\">\n"
                  << "        <follow parameter=\"track" << stem << "\"/>\n";
            // The melody, the counter line and the percussion rest while a player is down.
            const int life = stem == 4 ? 1 : stem == 6 ? 2 : stem == 5 ? 3 : 0;
            if (life != 0)
                music << "        <follow parameter=\"life_death" << life << "\"/>\n";
            music << "      </layer>\n";
        }
        music << "    </event>\n";
    }
    if (count == 0) {
        reader.error = "song " + song.name + " names no event";
        return false;
    }
    return true;
}

// Writes beside the target and then renames, so path does not receive a half-written file. fclose
// counts as part of the write, since buffered bytes may fail only then, and it runs even after a
// short fwrite.
bool writeFile(const std::string& path, const void* bytes, size_t size, std::string& error)
{
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + temporary;
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace

bool synthesise(std::string_view description, Output& output, std::string& error)
{
    output = Output();
    const std::string text = Platform::makeTinyXmlText(description);
    TiXmlDocument document;
    document.Parse(text.c_str());
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || root == nullptr || std::strcmp(root->Value(), "audio") != 0) {
        error = "the description is not an <audio> document";
        return false;
    }
    Reader reader;
    double rate = 22050;
    if (!isPlainName(root->Attribute("name")) || !reader.number(root, "rate", 22050, 8000, 96000, rate)) {
        // An empty message means that the name failed, as isPlainName reports no reason; the
        // reverb branch relies on the same test.
        error = reader.error.empty() ? "<audio> needs a name" : reader.error;
        return false;
    }
    // Kept apart because the description may mix its elements in any order, while the manifest
    // groups them.
    std::ostringstream reverbs;
    std::ostringstream sfx;
    std::ostringstream music;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string kind = e->Value();
        bool ok = true;
        if (kind == "reverb") {
            double delay = 0.1;
            double feedback = 0.0;
            double wet = 0.0;
            ok = isPlainName(e->Attribute("name")) && reader.number(e, "delay", 0.1, 0.001, 2.0, delay) &&
                 reader.number(e, "feedback", 0.0, 0.0, 0.9, feedback) && reader.number(e, "wet", 0.0, 0.0, 1.0, wet);
            if (ok)
                reverbs << "  <reverb name=\"" << e->Attribute("name") << "\" delay=\"" << number(delay)
                        << "\" feedback=\"" << number(feedback) << "\" wet=\"" << number(wet) << "\"/>\n";
            else if (reader.error.empty())
                reader.error = "a <reverb> needs a name";
        } else if (kind == "effect") {
            ok = buildEffect(reader, e, static_cast<int>(rate), output, sfx);
        } else if (kind == "song") {
            ok = buildSong(reader, e, static_cast<int>(rate), output, music);
        } else {
            reader.error = "unknown element <" + kind + ">";
            ok = false;
        }
        if (!ok) {
            error = reader.error;
            output = Output();
            return false;
        }
    }
    // The name passed isPlainName above, so it is neither null nor in need of escaping.
    output.manifest = "<project name=\"" + std::string(root->Attribute("name")) + "\">\n" + reverbs.str() +
                      "  <group name=\"music\">\n" + music.str() + "  </group>\n  <group name=\"sfx\">\n" + sfx.str() +
                      "  </group>\n</project>\n";
    return true;
}

// The manifest goes last, so it is replaced only after every sample in the Output has been
// written. A failure midway leaves the samples already written. The folder must exist, as fopen
// does not create it.
bool writeOutput(const Output& output, const std::string& folder, const std::string& manifestName, std::string& error)
{
    for (const OutputFile& file : output.samples) {
        if (!writeFile(folder + "/" + file.name, file.bytes.data(), file.bytes.size(), error))
            return false;
    }
    return writeFile(folder + "/" + manifestName, output.manifest.data(), output.manifest.size(), error);
}

} // namespace SfxSynth
