#include "core/meter/meter.h"

#include "core/meter/k_weighting.h"
#include "core/meter/true_peak.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace loudwise::meter {

namespace {

constexpr std::size_t STEPS_PER_SECOND = 10;
constexpr std::size_t CHUNK_STEPS = STEPS_PER_SECOND;  // the workers take a second at a time
constexpr std::size_t MAX_IN_FLIGHT = 4;               // seconds the workers may be behind
constexpr std::size_t MOMENTARY_STEPS = 4;
constexpr std::size_t SHORT_TERM_STEPS = 30;

float decibels(float amplitude) { return amplitude > 0 ? 20.0f * std::log10(amplitude) : -std::numeric_limits<float>::infinity(); }

}  // namespace

struct LoudnessMeter::Chunk {
    std::size_t index = 0;
    std::size_t first_step = 0;
    std::size_t first_frame = 0;
    std::size_t capacity = 0;  // the frames of its CHUNK_STEPS steps
    std::size_t frames = 0;    // the frames it holds
    std::vector<float> samples;  // interleaved
    // Filled when it is handed to the workers: where each step ends (a frame offset), and per step
    // and channel the K-weighted energy and the true peak; the last chunk also gets the true peak of
    // each channel's filter tail, the points after its last sample.
    std::vector<std::size_t> step_ends;
    std::vector<double> energy;
    std::vector<float> peak;
    std::vector<float> tail_peak;
    bool last = false;
    std::size_t workers_left = 0;
};

// Channels go to the workers in pairs (the filters take a pair in one go), the last one alone
// when their number is odd.
struct LoudnessMeter::Worker {
    struct Group {
        int first;   // the first channel
        int count;   // 1 or 2
        KWeighting k;
        // The pair interleaved (or the one channel): TRUE_PEAK_HISTORY frames before the chunk, the
        // chunk, room for a tail.
        std::vector<float> buffer;
    };
    std::vector<Group> groups;
    std::size_t next_chunk = 0;
    std::thread thread;
};

namespace {

// Copies `count` floats; one that is no number (a damaged float file) becomes silence, so it
// cannot spoil the filters' state and every value after it.
void copy_finite(float* to, const float* from, std::size_t count) {
    std::size_t i = 0;
#if defined(__x86_64__) || defined(_M_X64)
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(from + i);
        _mm_storeu_ps(to + i, _mm_and_ps(v, _mm_cmple_ps(_mm_andnot_ps(sign, v), largest)));
    }
#endif
    for (; i < count; ++i) to[i] = std::abs(from[i]) <= std::numeric_limits<float>::max() ? from[i] : 0.0f;
}

float finite(float v) { return std::abs(v) <= std::numeric_limits<float>::max() ? v : 0.0f; }

}  // namespace

bool LoudnessMeter::supported(int sample_rate, int channels) {
    return sample_rate >= MIN_SAMPLE_RATE && sample_rate <= MAX_SAMPLE_RATE && channels >= 1 && channels <= MAX_CHANNELS;
}

LoudnessMeter::LoudnessMeter(int sample_rate, std::vector<double> weights, int threads)
    : rate_(sample_rate), weights_(std::move(weights)), factor_(oversampling_factor(sample_rate)),
      curves_(std::make_shared<curve::LoudnessCurve>()), window_energy_(SHORT_TERM_STEPS, 0.0),
      window_frames_(SHORT_TERM_STEPS, 0) {
    const int channels = int(weights_.size());
    int count = threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency()));
    count = std::clamp(count, 1, std::min(std::max(channels, 1), MAX_METER_THREADS));
    const KFilter filter = k_filter(rate_);
    const std::size_t frames = TRUE_PEAK_HISTORY + step_end(CHUNK_STEPS - 1) + 2 + TRUE_PEAK_HISTORY;
    const int groups = (channels + 1) / 2;
    count = std::min(count, groups);
    for (int w = 0; w < count; ++w) workers_.push_back(std::make_unique<Worker>());
    for (int g = 0; g < groups; ++g) {
        const int size = std::min(2, channels - 2 * g);
        workers_[std::size_t(g % count)]->groups.push_back(
            {2 * g, size, KWeighting(filter, size), std::vector<float>(frames * std::size_t(size), 0.0f)});
    }
    for (auto& w : workers_) w->thread = std::thread([this, worker = w.get()] { worker_loop(*worker); });
}

LoudnessMeter::~LoudnessMeter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& w : workers_)
        if (w->thread.joinable()) w->thread.join();
}

std::size_t LoudnessMeter::step_end(std::size_t step) const { return (step + 1) * std::size_t(rate_) / STEPS_PER_SECOND; }

std::unique_ptr<LoudnessMeter::Chunk> LoudnessMeter::fresh_chunk() {
    std::unique_ptr<Chunk> chunk;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            chunk = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!chunk) chunk = std::make_unique<Chunk>();
    chunk->index = next_chunk_;
    chunk->first_step = next_chunk_ * CHUNK_STEPS;
    chunk->first_frame = chunk->first_step == 0 ? 0 : step_end(chunk->first_step - 1);
    chunk->capacity = step_end(chunk->first_step + CHUNK_STEPS - 1) - chunk->first_frame;
    chunk->frames = 0;
    chunk->samples.resize(chunk->capacity * weights_.size());
    chunk->last = false;
    return chunk;
}

void LoudnessMeter::add(const void* data, std::size_t frames) {
    const std::size_t channels = weights_.size();
    const auto* interleaved = static_cast<const unsigned char*>(data);
    while (frames > 0) {
        if (!filling_) filling_ = fresh_chunk();
        const std::size_t n = std::min(frames, filling_->capacity - filling_->frames);
        std::memcpy(filling_->samples.data() + filling_->frames * channels, interleaved, n * channels * sizeof(float));
        filling_->frames += n;
        frames_added_ += n;
        frames -= n;
        interleaved += n * channels * sizeof(float);
        if (filling_->frames == filling_->capacity) submit(false);
    }
}

void LoudnessMeter::submit(bool last) {
    if (!filling_) filling_ = fresh_chunk();
    Chunk& c = *filling_;
    c.last = last;
    c.step_ends.clear();
    for (std::size_t j = 0; j < CHUNK_STEPS; ++j) {
        const std::size_t end = step_end(c.first_step + j) - c.first_frame;
        const std::size_t begin = c.step_ends.empty() ? 0 : c.step_ends.back();
        if (end <= c.frames) {
            c.step_ends.push_back(end);
        } else {
            if (c.frames > begin) c.step_ends.push_back(c.frames);  // the audio's last, short step
            break;
        }
    }
    const std::size_t channels = weights_.size();
    c.energy.assign(c.step_ends.size() * channels, 0.0);
    c.peak.assign(c.step_ends.size() * channels, 0.0f);
    c.tail_peak.assign(channels, 0.0f);
    c.workers_left = workers_.size();

    std::unique_lock lock(mutex_);
    take_finished_locked(lock, false);
    while (in_flight_.size() >= MAX_IN_FLIGHT) {
        work_done_.wait(lock);
        take_finished_locked(lock, false);
    }
    in_flight_.push_back(std::move(filling_));
    ++next_chunk_;
    work_ready_.notify_all();
}

void LoudnessMeter::take_finished_locked(std::unique_lock<std::mutex>& lock, bool all) {
    for (;;) {
        if (in_flight_.empty()) return;
        if (in_flight_.front()->workers_left > 0) {
            if (!all) return;
            work_done_.wait(lock);
            continue;
        }
        std::unique_ptr<Chunk> done = std::move(in_flight_.front());
        in_flight_.pop_front();
        ++first_in_flight_;
        lock.unlock();
        combine(*done);
        lock.lock();
        spare_.push_back(std::move(done));
    }
}

void LoudnessMeter::worker_loop(Worker& worker) {
    const std::size_t channels = weights_.size();
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [&] { return stopping_ || worker.next_chunk < first_in_flight_ + in_flight_.size(); });
        if (stopping_) return;
        Chunk& c = *in_flight_[worker.next_chunk - first_in_flight_];
        lock.unlock();
        for (Worker::Group& g : worker.groups) {
            const std::size_t width = std::size_t(g.count);
            float* x = g.buffer.data() + TRUE_PEAK_HISTORY * width;
            if (std::size_t(g.count) == channels) {
                copy_finite(x, c.samples.data(), c.frames * width);
            } else {
                const float* in = c.samples.data() + g.first;
                for (std::size_t i = 0; i < c.frames; ++i)
                    for (std::size_t l = 0; l < width; ++l) x[i * width + l] = finite(in[i * channels + l]);
            }
            std::size_t begin = 0;
            for (std::size_t j = 0; j < c.step_ends.size(); ++j) {
                const std::size_t end = c.step_ends[j];
                double energy[2];
                float peak[2];
                g.k.energy(x + begin * width, end - begin, energy);
                true_peaks(x + begin * width, end - begin, g.count, factor_, peak);
                for (std::size_t l = 0; l < width; ++l) {
                    c.energy[j * channels + std::size_t(g.first) + l] = energy[l];
                    c.peak[j * channels + std::size_t(g.first) + l] = peak[l];
                }
                begin = end;
            }
            if (c.last) {
                // The points the filter puts after the last sample still carry it.
                std::fill(x + c.frames * width, x + (c.frames + TRUE_PEAK_HISTORY) * width, 0.0f);
                float peak[2];
                true_peaks(x + c.frames * width, TRUE_PEAK_HISTORY, g.count, factor_, peak);
                for (std::size_t l = 0; l < width; ++l) c.tail_peak[std::size_t(g.first) + l] = peak[l];
            }
            // The chunk's last frames are the next one's history.
            std::memmove(g.buffer.data(), g.buffer.data() + c.frames * width, TRUE_PEAK_HISTORY * width * sizeof(float));
        }
        lock.lock();
        ++worker.next_chunk;
        if (--c.workers_left == 0) work_done_.notify_all();
    }
}

void LoudnessMeter::combine(const Chunk& c) {
    const std::size_t channels = weights_.size();
    curve::LoudnessCurve& curves = *curves_;
    std::size_t begin = 0;
    for (std::size_t j = 0; j < c.step_ends.size(); ++j) {
        const std::size_t frames = c.step_ends[j] - begin;
        const std::size_t step = c.first_step + j;
        const std::size_t whole = step_end(step) - (step == 0 ? 0 : step_end(step - 1));
        begin = c.step_ends[j];
        double energy = 0;
        float peak = 0;
        for (std::size_t ch = 0; ch < channels; ++ch) {
            energy += weights_[ch] * c.energy[j * channels + ch];
            peak = std::max(peak, c.peak[j * channels + ch]);
        }
        const std::size_t slot = steps_combined_ % SHORT_TERM_STEPS;
        window_energy_[slot] = energy;
        window_frames_[slot] = frames;
        ++steps_combined_;
        auto window = [&](std::size_t steps) {
            double e = 0;
            std::size_t n = 0;
            const std::size_t count = std::min(steps, steps_combined_);
            for (std::size_t back = 0; back < count; ++back) {
                const std::size_t s = (steps_combined_ - 1 - back) % SHORT_TERM_STEPS;
                e += window_energy_[s];
                n += window_frames_[s];
            }
            return float(lufs_of(e / double(n)));
        };
        curves.momentary_lufs.push_back(window(MOMENTARY_STEPS));
        curves.short_term_lufs.push_back(window(SHORT_TERM_STEPS));
        curves.true_peak_dbtp.push_back(decibels(peak));
        if (frames == whole) curves.whole_points = curves.true_peak_dbtp.size();
        peak_ = std::max(peak_, peak);
    }
    if (c.last) {
        float tail = 0;
        for (const float p : c.tail_peak) tail = std::max(tail, p);
        if (tail > peak_) peak_ = tail;
        if (!curves.true_peak_dbtp.empty())
            curves.true_peak_dbtp.back() = std::max(curves.true_peak_dbtp.back(), decibels(tail));
    }
}

MeterReading LoudnessMeter::finish() {
    submit(true);
    {
        std::unique_lock lock(mutex_);
        take_finished_locked(lock, true);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& w : workers_)
        if (w->thread.joinable()) w->thread.join();

    MeterReading r;
    curves_->duration_seconds = double(frames_added_) / double(rate_);
    r.integrated = gated_loudness({curves_->blocks()});
    const auto band = curve::loudness_range_band(curves_->range_values());
    r.range_lu = band ? band->range_lu() : 0.0;
    r.true_peak_dbtp = decibels(peak_);
    r.duration_seconds = curves_->duration_seconds;
    r.curves = curves_;
    return r;
}

}  // namespace loudwise::meter
