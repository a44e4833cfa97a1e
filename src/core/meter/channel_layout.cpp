#include "core/meter/channel_layout.h"

#include <QHash>

namespace loudwise::meter {

namespace {

// ffmpeg's named layouts, each with its channels in the order of the samples.
const QHash<QString, QStringList>& named_layouts() {
    static const QHash<QString, QStringList> layouts = [] {
        const char* table[][2] = {
            {"mono", "FC"},
            {"stereo", "FL+FR"},
            {"2.1", "FL+FR+LFE"},
            {"3.0", "FL+FR+FC"},
            {"3.0(back)", "FL+FR+BC"},
            {"4.0", "FL+FR+FC+BC"},
            {"quad", "FL+FR+BL+BR"},
            {"quad(side)", "FL+FR+SL+SR"},
            {"3.1", "FL+FR+FC+LFE"},
            {"5.0", "FL+FR+FC+BL+BR"},
            {"5.0(side)", "FL+FR+FC+SL+SR"},
            {"4.1", "FL+FR+FC+LFE+BC"},
            {"5.1", "FL+FR+FC+LFE+BL+BR"},
            {"5.1(side)", "FL+FR+FC+LFE+SL+SR"},
            {"6.0", "FL+FR+FC+BC+SL+SR"},
            {"6.0(front)", "FL+FR+FLC+FRC+SL+SR"},
            {"hexagonal", "FL+FR+FC+BL+BR+BC"},
            {"6.1", "FL+FR+FC+LFE+BC+SL+SR"},
            {"6.1(back)", "FL+FR+FC+LFE+BL+BR+BC"},
            {"6.1(front)", "FL+FR+LFE+FLC+FRC+SL+SR"},
            {"7.0", "FL+FR+FC+BL+BR+SL+SR"},
            {"7.0(front)", "FL+FR+FC+FLC+FRC+SL+SR"},
            {"7.1", "FL+FR+FC+LFE+BL+BR+SL+SR"},
            {"7.1(wide)", "FL+FR+FC+LFE+BL+BR+FLC+FRC"},
            {"7.1(wide-side)", "FL+FR+FC+LFE+FLC+FRC+SL+SR"},
            {"7.1(top)", "FL+FR+FC+LFE+BL+BR+TFL+TFR"},
            {"octagonal", "FL+FR+FC+BL+BR+BC+SL+SR"},
            {"cube", "FL+FR+BL+BR+TFL+TFR+TBL+TBR"},
            {"hexadecagonal", "FL+FR+FC+BL+BR+BC+SL+SR+TFL+TFC+TFR+TBL+TBC+TBR+WL+WR"},
            {"downmix", "DL+DR"},
            {"22.2", "FL+FR+FC+LFE+BL+BR+FLC+FRC+BC+SL+SR+TC+TFL+TFC+TFR+TBL+TBC+TBR+LFE2+TSL+TSR+BFC+BFL+BFR"},
        };
        QHash<QString, QStringList> h;
        for (const auto& row : table) h.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]).split(u'+'));
        return h;
    }();
    return layouts;
}

bool is_channel_name(QStringView name) {
    if (name.isEmpty() || name.size() > 16) return false;
    for (const QChar c : name)
        if (!(c.isUpper() && c.unicode() < 128) && !c.isDigit()) return false;
    return true;
}

}  // namespace

std::optional<ChannelLayout> parse_channel_layout(QStringView text) {
    text = text.trimmed();
    if (const auto it = named_layouts().constFind(text.toString()); it != named_layouts().constEnd())
        return ChannelLayout{int(it->size()), *it};
    // "N channels", optionally followed by the names: "3 channels (FL+FR+LFE)".
    const qsizetype blank = text.indexOf(u' ');
    if (blank <= 0) return std::nullopt;
    bool ok = false;
    const int count = text.first(blank).toInt(&ok);
    if (!ok || count < 1 || count > 64) return std::nullopt;
    QStringView rest = text.sliced(blank + 1);
    const QLatin1String word(count == 1 ? "channel" : "channels");
    if (!rest.startsWith(word)) return std::nullopt;
    rest = rest.sliced(word.size()).trimmed();
    ChannelLayout layout{count, {}};
    if (rest.isEmpty()) return layout;
    if (!rest.startsWith(u'(') || !rest.endsWith(u')')) return std::nullopt;
    const QStringList names = rest.sliced(1, rest.size() - 2).toString().split(u'+');
    if (names.size() != count) return std::nullopt;
    for (const QString& n : names)
        if (!is_channel_name(n)) return std::nullopt;
    layout.names = names;
    return layout;
}

std::vector<double> channel_weights(const ChannelLayout& layout) {
    std::vector<double> weights(std::size_t(layout.channels), 1.0);
    if (layout.names.size() != layout.channels) return weights;
    const bool has_side_pair = layout.names.contains(QStringLiteral("SL")) || layout.names.contains(QStringLiteral("SR"));
    for (qsizetype i = 0; i < layout.names.size(); ++i) {
        const QString& n = layout.names[i];
        if (n == u"LFE" || n == u"LFE2")
            weights[std::size_t(i)] = 0.0;
        else if (n == u"SL" || n == u"SR" || n == u"SDL" || n == u"SDR")
            weights[std::size_t(i)] = SURROUND_WEIGHT;
        else if ((n == u"BL" || n == u"BR") && !has_side_pair)
            weights[std::size_t(i)] = SURROUND_WEIGHT;
    }
    return weights;
}

}  // namespace loudwise::meter
