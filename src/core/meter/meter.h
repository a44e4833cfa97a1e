#pragma once
// The loudness meter of BS.1770-4 and EBU R128 on 32-bit float PCM: the integrated loudness, the
// loudness range (EBU Tech 3342) and the true peak, and the curves of the momentary and short-term
// loudness and the true peak every 100 ms (core/curve/loudness_curve.h). It takes interleaved frames in pieces of any
// size; a sample that is not a finite number counts as silence. Its memory does not grow with the
// audio's length but for the curves (12 bytes a point, ten points a second): the channels are
// measured a second at a time on worker threads of their own, and add() waits while they are a
// few seconds behind, so a caller that reads a pipe slows to their pace instead of piling the audio
// up. The workers end with the meter, within one second of audio's work, whether or not finish()
// was called.

#include "core/curve/loudness_curve.h"
#include "core/meter/gating.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace loudwise::meter {

// The rates the meter takes (Hz): the K filter's shelf must lie below half the rate.
inline constexpr int MIN_SAMPLE_RATE = 4000;
inline constexpr int MAX_SAMPLE_RATE = 768000;
inline constexpr int MAX_CHANNELS = 64;
// At most this many worker threads, however many channels.
inline constexpr int MAX_METER_THREADS = 8;

struct MeterReading {
    std::optional<GatedLoudness> integrated;  // nothing when no block passes the gates
    double range_lu = 0;
    double true_peak_dbtp = 0;  // -inf for digital silence (or no audio)
    double duration_seconds = 0;
    std::shared_ptr<const curve::LoudnessCurve> curves;
};

class LoudnessMeter {
public:
    // `weights`: one per channel, as channel_weights() gives them (0: the channel counts for the
    // true peak only). `threads`: how many workers share the channels; 0 for one per channel, up to
    // the processors there are and MAX_METER_THREADS. The rate and the channel count must lie within
    // the bounds above (supported() tells).
    LoudnessMeter(int sample_rate, std::vector<double> weights, int threads = 0);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    static bool supported(int sample_rate, int channels);

    int channels() const { return int(weights_.size()); }
    int sample_rate() const { return rate_; }

    // Interleaved frames of 32-bit floats (in this machine's byte order, at any alignment), in order.
    void add(const void* interleaved, std::size_t frames);
    // The measurement of everything added. Call once, last.
    MeterReading finish();

private:
    struct Chunk;
    struct Worker;
    void submit(bool last);
    void worker_loop(Worker& worker);
    void take_finished_locked(std::unique_lock<std::mutex>& lock, bool all);
    void combine(const Chunk& chunk);
    std::size_t step_end(std::size_t step) const;  // the frame after the last one of `step`
    std::unique_ptr<Chunk> fresh_chunk();

    const int rate_;
    const std::vector<double> weights_;
    const int factor_;

    // The chunk being filled, on the caller's thread.
    std::unique_ptr<Chunk> filling_;
    std::size_t next_chunk_ = 0;  // the index of the chunk being filled
    std::size_t frames_added_ = 0;

    std::mutex mutex_;
    std::condition_variable work_ready_;  // a chunk came, or the meter ends
    std::condition_variable work_done_;   // a worker finished its part of a chunk
    std::deque<std::unique_ptr<Chunk>> in_flight_;  // in order; the front is the oldest
    std::size_t first_in_flight_ = 0;               // the index of in_flight_.front()
    std::vector<std::unique_ptr<Chunk>> spare_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;

    // What the finished chunks gave, on the caller's thread.
    std::shared_ptr<curve::LoudnessCurve> curves_;
    std::vector<double> window_energy_;  // ring of the last 30 steps' weighted energy
    std::vector<std::size_t> window_frames_;
    std::size_t steps_combined_ = 0;
    float peak_ = 0;
};

}  // namespace loudwise::meter
