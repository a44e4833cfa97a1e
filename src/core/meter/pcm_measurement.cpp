#include "core/meter/pcm_measurement.h"

#include <QtEndian>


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
    if (meter_ || failure_ != Failure::None) return;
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
    if (!format_ || !LoudnessMeter::supported(format_->sample_rate, format_->layout.channels)) {
        failure_ = Failure::Unsupported;
        unsupported_text_ = trimmed.sliced(trimmed.indexOf(u": Audio: ") + 9).toString();
        waiting_.clear();
        return;
    }
    start_meter();
}

void PcmMeasurement::start_meter() {
    meter_ = std::make_unique<LoudnessMeter>(format_->sample_rate, channel_weights(format_->layout));
    frame_bytes_ = qsizetype(sizeof(float)) * format_->layout.channels;
    const QByteArray waited = std::move(waiting_);
    waiting_.clear();
    feed(waited);
}

void PcmMeasurement::take_bytes(QByteArrayView bytes) {
    if (failure_ != Failure::None || bytes.isEmpty()) return;
    if (!meter_) {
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
        meter_->add(waiting_.constData(), 1);
        waiting_.clear();
        bytes = bytes.sliced(missing);
    }
    const qsizetype frames = bytes.size() / frame_bytes_;
    if (frames > 0) meter_->add(bytes.data(), std::size_t(frames));
    waiting_.append(bytes.sliced(frames * frame_bytes_));
}

std::optional<MeterReading> PcmMeasurement::finish() {
    if (failure_ != Failure::None) return std::nullopt;
    if (!meter_) {
        // ffmpeg describes its outputs also when no audio comes: without the description the run
        // was not what it was taken for.
        failure_ = Failure::NoDescription;
        waiting_.clear();
        return std::nullopt;
    }
    return meter_->finish();
}

}  // namespace loudwise::meter
