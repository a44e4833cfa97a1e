#include "test_signals.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <numbers>
#include <random>

namespace loudwise::testing {

namespace {

constexpr double TAU = 2 * std::numbers::pi;

double amplitude(double dbfs) { return dbfs <= SILENT ? 0.0 : std::pow(10.0, dbfs / 20.0); }

// Paul Kellett's filter: white noise to pink within 0.05 dB from 10 Hz to half of 44.1 kHz.
class Pink {
public:
    explicit Pink(std::uint32_t seed) : random_(seed), white_(-1.0, 1.0) {}
    double next() {
        const double w = white_(random_);
        b_[0] = 0.99886 * b_[0] + w * 0.0555179;
        b_[1] = 0.99332 * b_[1] + w * 0.0750759;
        b_[2] = 0.96900 * b_[2] + w * 0.1538520;
        b_[3] = 0.86650 * b_[3] + w * 0.3104856;
        b_[4] = 0.55000 * b_[4] + w * 0.5329522;
        b_[5] = -0.7616 * b_[5] - w * 0.0168980;
        const double pink = b_[0] + b_[1] + b_[2] + b_[3] + b_[4] + b_[5] + b_[6] + w * 0.5362;
        b_[6] = w * 0.115926;
        return pink * 0.11;
    }

private:
    std::mt19937 random_;
    std::uniform_real_distribution<double> white_;
    double b_[7] = {};
};

// Recorded sound has little near half the rate: noise in programme-like material goes through this
// first (two one-pole low passes), as a microphone, a room and a master would put it.
class Dull {
public:
    Dull(double cutoff_hz, int rate) : k_(1.0 - std::exp(-TAU * cutoff_hz / rate)) {}
    double operator()(double x) {
        a_ += k_ * (x - a_);
        b_ += k_ * (a_ - b_);
        return b_;
    }

private:
    double k_, a_ = 0, b_ = 0;
};

// A sine that advances one sample at a time by turning a phasor: the same wave as std::sin, a
// multiplication instead of a library call per sample.
class Oscillator {
public:
    Oscillator(double hz, int rate, double phase) : c_(std::cos(phase)), s_(std::sin(phase)),
        dc_(std::cos(TAU * hz / rate)), ds_(std::sin(TAU * hz / rate)) {}
    double next() {
        const double v = s_;
        const double c = c_ * dc_ - s_ * ds_;
        s_ = s_ * dc_ + c_ * ds_;
        c_ = c;
        return v;
    }

private:
    double c_, s_, dc_, ds_;
};

// Scaled so that the largest sample is at `dbfs`, as a master is.
void peak_at(Signal& s, double dbfs) {
    float peak = 0;
    for (const float v : s.samples) peak = std::max(peak, std::abs(v));
    if (peak > 0) scale(s, dbfs - 20 * std::log10(peak));
}

Signal empty(int rate, int channels, double seconds) {
    Signal s;
    s.rate = rate;
    s.channels = channels;
    s.samples.assign(std::size_t(std::llround(seconds * rate)) * std::size_t(channels), 0.0f);
    return s;
}

double rms_db(const Signal& s) {
    double sum = 0;
    for (const float v : s.samples) sum += double(v) * v;
    return 10 * std::log10(sum / double(std::max<std::size_t>(1, s.samples.size())));
}

}  // namespace

void append_sine(Signal& s, double seconds, double frequency, const std::vector<double>& channel_dbfs, double phase) {
    const std::size_t start = s.frames();
    const std::size_t n = std::size_t(std::llround(seconds * s.rate));
    s.samples.resize((start + n) * std::size_t(s.channels));
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(start + i) / s.rate;
        const double v = std::sin(TAU * frequency * t + phase);
        for (int c = 0; c < s.channels; ++c)
            s.samples[(start + i) * std::size_t(s.channels) + std::size_t(c)] = float(amplitude(channel_dbfs[std::size_t(c)]) * v);
    }
}

void append_sine(Signal& s, double seconds, double frequency, double dbfs, double phase) {
    append_sine(s, seconds, frequency, std::vector<double>(std::size_t(s.channels), dbfs), phase);
}

void append_silence(Signal& s, double seconds) {
    s.samples.resize(s.samples.size() + std::size_t(std::llround(seconds * s.rate)) * std::size_t(s.channels), 0.0f);
}

void scale(Signal& s, double db) {
    const float g = float(std::pow(10.0, db / 20.0));
    for (float& v : s.samples) v *= g;
}

Signal pink_noise(int rate, int channels, double seconds, double rms_dbfs, std::uint32_t seed) {
    Signal s = empty(rate, channels, seconds);
    std::vector<Pink> sources;
    for (int c = 0; c < channels; ++c) sources.emplace_back(seed + std::uint32_t(c));
    for (std::size_t i = 0; i < s.frames(); ++i)
        for (int c = 0; c < channels; ++c) s.samples[i * std::size_t(channels) + std::size_t(c)] = float(sources[std::size_t(c)].next());
    scale(s, rms_dbfs - rms_db(s));
    return s;
}

Signal music_like(int rate, int channels, double seconds, std::uint32_t seed) {
    Signal s = empty(rate, channels, seconds);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Pink hiss(seed + 100);
    const double scale_hz[] = {220.0, 246.9, 277.2, 293.7, 329.6, 370.0, 415.3, 440.0, 493.9, 554.4};
    struct Note {
        double start, pan;
        std::vector<Oscillator> harmonics;
    };
    std::vector<Note> notes;
    for (double t = 0; t < seconds; t += 0.5 + unit(random)) {
        for (int k = 0; k < 3; ++k) {
            const double hz = scale_hz[random() % 10] * (k == 0 ? 0.5 : 1.0);
            Note n{t, unit(random), {}};
            for (int h = 1; h <= 4; ++h) n.harmonics.emplace_back(hz * h, rate, TAU * hz * h * t);
            notes.push_back(std::move(n));
        }
    }
    std::vector<double> hits;  // a drum on every beat: a kick (a falling tone) and a dull snare
    for (double t = 0.25; t < seconds; t += 0.5) hits.push_back(t);
    Pink drum(seed + 200);
    Dull dull_drum(4000, rate), dull_hiss(8000, rate);
    std::size_t first_note = 0;  // the notes are in order of their start and sound for 2 s
    for (std::size_t i = 0; i < s.frames(); ++i) {
        const double t = double(i) / rate;
        // The level swells and falls by about 10 dB over 20 s: a loudness range of some LU.
        const double swell = std::pow(10.0, (-5.0 + 5.0 * std::sin(TAU * t / 20.0)) / 20.0);
        double left = 0, right = 0;
        while (first_note < notes.size() && notes[first_note].start + 2.0 < t) ++first_note;
        for (std::size_t k = first_note; k < notes.size() && notes[k].start <= t; ++k) {
            Note& n = notes[k];
            const double age = t - n.start;
            const double env = std::min(1.0, age / 0.01) * std::exp(-age * 1.5);
            double v = 0;
            for (int h = 1; h <= 4; ++h) v += n.harmonics[std::size_t(h - 1)].next() / h;
            left += env * v * (1 - n.pan);
            right += env * v * n.pan;
        }
        const auto hit = std::upper_bound(hits.begin(), hits.end(), t);
        double d = 0;
        if (hit != hits.begin()) {
            const double age = t - *(hit - 1);
            const double attack = std::min(1.0, age / 0.002);
            d = attack * (0.8 * std::sin(TAU * (50 * age + 350 * 0.03 * (1 - std::exp(-age / 0.03)))) * std::exp(-age / 0.08) +
                          2.0 * dull_drum(drum.next()) * std::exp(-age / 0.03));
        }
        const double noise = dull_hiss(hiss.next()) * 0.02;
        const double l = swell * (0.08 * left + d + noise), r = swell * (0.08 * right + d + noise);
        for (int c = 0; c < channels; ++c)
            s.samples[i * std::size_t(channels) + std::size_t(c)] = float(c % 2 == 0 ? l : r);
    }
    peak_at(s, -1.0);
    return s;
}

Signal speech_like(int rate, int channels, double seconds, std::uint32_t seed) {
    Signal s = empty(rate, channels, seconds);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Pink voice(seed + 1);
    Pink room(seed + 2);
    // Syllables of 120 to 300 ms in words of two to five, words apart by 150 to 700 ms, each
    // phrase at its own level.
    struct Syllable {
        double start, length, gain, pitch;
        std::vector<Oscillator> harmonics;
    };
    std::vector<Syllable> syllables;
    double t = 0.2;
    while (t < seconds) {
        const double phrase_gain = std::pow(10.0, (unit(random) * 8.0 - 4.0) / 20.0);
        const int words = 3 + int(random() % 6);
        for (int w = 0; w < words && t < seconds; ++w) {
            const int count = 2 + int(random() % 4);
            for (int k = 0; k < count; ++k) {
                const double length = 0.12 + 0.18 * unit(random);
                Syllable y{t, length, phrase_gain * (0.6 + 0.4 * unit(random)), 110 + 90 * unit(random), {}};
                for (int h = 1; h <= 8; ++h) y.harmonics.emplace_back(y.pitch * h, rate, TAU * y.pitch * h * t);
                syllables.push_back(std::move(y));
                t += length;
            }
            t += 0.15 + 0.55 * unit(random);
        }
        t += 0.5 + unit(random);
    }
    Dull dull(4000, rate);
    std::size_t next = 0;
    for (std::size_t i = 0; i < s.frames(); ++i) {
        const double now = double(i) / rate;
        while (next < syllables.size() && syllables[next].start + syllables[next].length < now) ++next;
        double v = room.next() * 0.002;
        const double voiced = dull(voice.next());
        if (next < syllables.size() && now >= syllables[next].start) {
            Syllable& y = syllables[next];
            const double phase = (now - y.start) / y.length;
            const double env = std::pow(std::sin(std::numbers::pi * phase), 2);
            // A buzz at the voice's pitch with its harmonics, and breath.
            double buzz = 0;
            for (int h = 1; h <= 8; ++h) buzz += y.harmonics[std::size_t(h - 1)].next() / (h * 0.7 + 0.3);
            v += y.gain * env * (0.06 * buzz + 0.5 * voiced);
        }
        for (int c = 0; c < channels; ++c) s.samples[i * std::size_t(channels) + std::size_t(c)] = float(0.5 * v);
    }
    peak_at(s, -3.0);
    return s;
}

Signal film_5_1(int rate, double seconds, std::uint32_t seed) {
    const Signal music = music_like(rate, 2, seconds, seed);
    const Signal speech = speech_like(rate, 1, seconds, seed + 10);
    Signal ambience = pink_noise(rate, 2, seconds, -34.0, seed + 20);
    Dull left(3000, rate), right(3000, rate);
    for (std::size_t i = 0; i < ambience.frames(); ++i) {
        ambience.samples[i * 2] = float(left(ambience.samples[i * 2]) * 2);
        ambience.samples[i * 2 + 1] = float(right(ambience.samples[i * 2 + 1]) * 2);
    }
    Signal s = empty(rate, 6, seconds);
    for (std::size_t i = 0; i < s.frames(); ++i) {
        const double t = double(i) / rate;
        float* f = s.samples.data() + i * 6;
        f[0] = 0.4f * music.samples[i * 2];
        f[1] = 0.4f * music.samples[i * 2 + 1];
        f[2] = 0.9f * speech.samples[i];
        // Rumble at 40 Hz near full scale, in slow bursts: loud, but no part of the loudness.
        f[3] = float(0.9 * std::sin(TAU * 40.0 * t) * std::pow(std::sin(std::numbers::pi * t / 5.0), 2));
        f[4] = ambience.samples[i * 2];
        f[5] = ambience.samples[i * 2 + 1];
    }
    return s;
}

Signal joined(Signal head, const Signal& tail) {
    head.samples.insert(head.samples.end(), tail.samples.begin(), tail.samples.end());
    return head;
}

bool write_float_wav(const QString& path, const Signal& s, std::uint32_t channel_mask) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray h;
    auto u16 = [&h](std::uint32_t v) { h.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    const std::uint32_t data_bytes = std::uint32_t(s.samples.size() * sizeof(float));
    const std::uint32_t block = std::uint32_t(s.channels) * 4;
    h.append("RIFF");
    u32(4 + 8 + 40 + 8 + data_bytes);
    h.append("WAVEfmt ");
    u32(40);
    u16(0xFFFE);  // WAVE_FORMAT_EXTENSIBLE
    u16(std::uint32_t(s.channels));
    u32(std::uint32_t(s.rate));
    u32(std::uint32_t(s.rate) * block);
    u16(block);
    u16(32);
    u16(22);
    u16(32);
    u32(channel_mask);
    // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
    const unsigned char guid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    h.append(reinterpret_cast<const char*>(guid), 16);
    h.append("data");
    u32(data_bytes);
    // The samples are written as this machine holds them: little-endian on every platform we build for.
    return file.write(h) == h.size() &&
           file.write(reinterpret_cast<const char*>(s.samples.data()), qint64(data_bytes)) == qint64(data_bytes);
}

}  // namespace loudwise::testing

namespace loudwise::testing {

Signal decoded_by(const QString& ffmpeg, const QString& path, int rate, int channels, QString* error) {
    Signal s;
    s.rate = rate;
    s.channels = channels;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                     QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-f"), QStringLiteral("f32le"),
                     QStringLiteral("-")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return s;
    }
    const QByteArray bytes = p.readAllStandardOutput();
    s.samples.resize(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(s.samples.data(), bytes.constData(), s.samples.size() * sizeof(float));
    return s;
}

}  // namespace loudwise::testing
