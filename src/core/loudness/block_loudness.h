#pragma once
// The meter's gating blocks: the momentary loudness ebur128 logs every 100 ms (each value is the
// loudness of the 400 ms block that ends there), and the gated loudness of many blocks together.

#include "core/loudness/meter.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace loudwise::loudness {

// The relative gate lies this far below the loudness of the blocks above the absolute gate.
inline constexpr double RELATIVE_GATE_LU = 10.0;

// The "M:" value of one of the filter's per-block lines ("... t: 0.4  TARGET:-23 LUFS  M: -20.1 S: ..."),
// or nothing for any other line.
std::optional<double> momentary_from_line(QStringView line);

// The gated loudness of blocks given by their momentary loudness (LUFS), all taken as one
// programme: the mean power of the blocks above both gates. Nothing when no block passes.
std::optional<double> gated_loudness(const std::vector<const std::vector<float>*>& programmes);

}  // namespace loudwise::loudness
