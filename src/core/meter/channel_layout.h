#pragma once
// Which channel is which, as ffmpeg describes a layout ("stereo", "5.1(side)", "3 channels
// (FL+FR+LFE)", "6 channels"), and each channel's weight in the loudness sum of BS.1770: the
// surround channels beside the listener 1.41 (+1.5 dB), the low-frequency channels nothing (they
// count for the true peak only), every other channel 1. Mono is one channel of weight 1, not a pair.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace loudwise::meter {

inline constexpr double SURROUND_WEIGHT = 1.41;

struct ChannelLayout {
    int channels = 0;
    // ffmpeg's channel names ("FL", "LFE", "SL", ...) in the order of the samples; empty when the
    // layout leaves them unnamed ("6 channels"), and then every channel weighs 1.
    QStringList names;
};

// The layout that `text` names, or nothing for a text that names none.
std::optional<ChannelLayout> parse_channel_layout(QStringView text);

// One weight per channel. SL and SR, and the surround direct pair, are the surround channels; BL
// and BR are too where the layout has no side pair (ffmpeg's 5.1 puts its surrounds there), but
// beside a side pair they are the rear channels (at 135 to 150 degrees), which weigh 1.
std::vector<double> channel_weights(const ChannelLayout& layout);

}  // namespace loudwise::meter
