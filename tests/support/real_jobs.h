#pragma once
// Running an analysis or a normalisation job with the real ffmpeg, without a window.

#include "core/jobs/workers.h"
#include "recording_listener.h"
#include "test_audio.h"

namespace loudwise::testing {

inline jobs::JobReport analyse_file(const QString& input) {
    jobs::JobRequest request;
    request.kind = jobs::JobKind::Analysis;
    request.input = input;
    request.ffmpeg = real_ffmpeg_path();
    RecordingListener listener;
    tools::ChildSlot slot;
    return jobs::run_job(request, listener, slot);
}

inline jobs::JobReport normalise_file(const QString& input, const QString& format, const QString& lufs,
                                      const QString& true_peak, jobs::GainMode mode = jobs::GainMode::Dynamic,
                                      bool verify = false) {
    jobs::JobRequest request;
    request.kind = jobs::JobKind::Normalization;
    request.input = input;
    request.ffmpeg = real_ffmpeg_path();
    request.target_lufs = *loudness::TargetValue::from_text(lufs);
    request.target_true_peak = *loudness::TargetValue::from_text(true_peak);
    request.format_name = format;
    request.gain_mode = mode;
    request.verify_output = verify;
    RecordingListener listener;
    tools::ChildSlot slot;
    return jobs::run_job(request, listener, slot);
}

}  // namespace loudwise::testing
