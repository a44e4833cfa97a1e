#include "core/meter/pcm_measurement.h"

#include <QtEndian>

#include <cstring>


namespace loudwise::meter {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the pipe carries little-endian floats, read as this machine's");

QStringList pcm_output_arguments(const QString& stream) {
    return {QStringLiteral("-map"), stream, QStringLiteral("-f"), PCM_FORMAT, PCM_PIPE};
}

std::optional<PcmFormat> parse_pcm_stream_line(QStringView line) {
    line = line.trimmed();
    if (!line.startsWith(u"Stream #")) return std::nullopt;
    const qsizetype audio = line.indexOf(u": Audio: ");
    if (audio < 0) return std::nullopt;
    const QList<QStringView> fields = line.sliced(audio + 9).split(u", ");
    if (fields.size() < 4 || !fields[0].startsWith(u"pcm_f32le") || fields[3] != u"flt") return std::nullopt;
    if (!fields[1].endsWith(u" Hz")) return std::nullopt;
    bool ok = false;
    const int rate = fields[1].chopped(3).toInt(&ok);
    if (!ok) return std::nullopt;
    const auto layout = parse_channel_layout(fields[2]);
    if (!layout) return std::nullopt;
    return PcmFormat{rate, *layout, fields[2].toString()};
}

void PcmMeasurement::take_line(QStringView line) {
    if (!meters_.empty() || failure_ != Failure::None) return;
    const QStringView trimmed = line.trimmed();
    if (line.startsWith(u"Output #")) {
        // "Output #1, f32le, to 'pipe:1':"
        const qsizetype comma = line.indexOf(u',');
        in_pipe_output_ = comma > 8 && line.endsWith(QStringLiteral(", to '") + PCM_PIPE + QStringLiteral("':")) &&
                          line.sliced(comma).startsWith(QStringLiteral(", ") + PCM_FORMAT + QStringLiteral(","));
        if (in_pipe_output_) stream_prefix_ = QStringLiteral("Stream #") + line.sliced(8, comma - 8).toString() + u':';
        return;
    }
    if (line.startsWith(u"Input #") || line.startsWith(u"Stream mapping:")) {
        in_pipe_output_ = false;
        return;
    }
    if (!in_pipe_output_ || !trimmed.startsWith(stream_prefix_) || !trimmed.contains(u": Audio: ")) return;
    format_ = parse_pcm_stream_line(trimmed);
    if (!format_ || !LoudnessMeter::supported(format_->sample_rate, format_->layout.channels) ||
        format_->layout.channels % programmes_ != 0) {
        failure_ = Failure::Unsupported;
        unsupported_text_ = trimmed.sliced(trimmed.indexOf(u": Audio: ") + 9).toString();
        waiting_.clear();
        return;
    }
    start_meter();
}

void PcmMeasurement::start_meter() {
    if (programmes_ == 1) {
        meters_.push_back(std::make_unique<LoudnessMeter>(format_->sample_rate, channel_weights(format_->layout)));
    } else {
        // Each programme's layout is the plain one of its channel count; the joined layout says nothing of it.
        const int each = format_->layout.channels / programmes_;
        const auto layout = parse_channel_layout(each == 1 ? QStringLiteral("mono")
                                                           : each == 2 ? QStringLiteral("stereo")
                                                                       : QStringLiteral("%1 channels").arg(each));
        for (int p = 0; p < programmes_; ++p)
            meters_.push_back(std::make_unique<LoudnessMeter>(format_->sample_rate,
                                                              channel_weights(layout.value_or(ChannelLayout{each, {}}))));
    }
    frame_bytes_ = qsizetype(sizeof(float)) * format_->layout.channels;
    const QByteArray waited = std::move(waiting_);
    waiting_.clear();
    feed(waited);
}

void PcmMeasurement::take_bytes(QByteArrayView bytes) {
    if (failure_ != Failure::None || bytes.isEmpty()) return;
    if (meters_.empty()) {
        if (waiting_.size() + bytes.size() > PCM_WAIT_BYTES) {
            failure_ = Failure::NoDescription;
            waiting_.clear();
            return;
        }
        waiting_.append(bytes);
        return;
    }
    feed(bytes);
}

void PcmMeasurement::feed(QByteArrayView bytes) {
    // A frame cut between two pieces is put together first.
    if (!waiting_.isEmpty()) {
        const qsizetype missing = frame_bytes_ - waiting_.size();
        if (bytes.size() < missing) {
            waiting_.append(bytes);
            return;
        }
        waiting_.append(bytes.first(missing));
        add_frames(waiting_.constData(), 1);
        waiting_.clear();
        bytes = bytes.sliced(missing);
    }
    const qsizetype frames = bytes.size() / frame_bytes_;
    if (frames > 0) add_frames(bytes.data(), std::size_t(frames));
    waiting_.append(bytes.sliced(frames * frame_bytes_));
}

void PcmMeasurement::add_frames(const char* frames, std::size_t count) {
    if (programmes_ == 1) {
        meters_.front()->add(frames, count);
        return;
    }
    const std::size_t channels = std::size_t(format_->layout.channels);
    const std::size_t each = channels / std::size_t(programmes_);
    // The pipe's floats may sit at any alignment: taken into an aligned copy first, in one go.
    joined_.resize(count * channels);
    std::memcpy(joined_.data(), frames, count * channels * sizeof(float));
    split_.resize(count * each);
    for (std::size_t p = 0; p < meters_.size(); ++p) {
        const float* from = joined_.data() + p * each;
        float* to = split_.data();
        for (std::size_t f = 0; f < count; ++f, from += channels, to += each)
            for (std::size_t c = 0; c < each; ++c) to[c] = from[c];
        meters_[p]->add(split_.data(), count);
    }
}

std::optional<std::vector<MeterReading>> PcmMeasurement::finish_programmes() {
    if (failure_ != Failure::None) return std::nullopt;
    if (meters_.empty()) {
        // ffmpeg describes its outputs also when no audio comes: without the description the run
        // was not what it was taken for.
        failure_ = Failure::NoDescription;
        waiting_.clear();
        return std::nullopt;
    }
    std::vector<MeterReading> readings;
    for (auto& m : meters_) readings.push_back(m->finish());
    meters_.clear();
    return readings;
}

std::optional<MeterReading> PcmMeasurement::finish() {
    auto readings = finish_programmes();
    if (!readings) return std::nullopt;
    return std::move(readings->front());
}

}  // namespace loudwise::meter
