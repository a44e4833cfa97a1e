#pragma once
// The rows' loudness curves in bounded memory. A row's picture needs its input's and its written
// file's curves at full resolution (three floats every 100 ms), which a batch of long files could
// pile up without end: the rows that ended last keep theirs, up to BATCH_CURVE_POINTS_MAX values
// in all, and the rows that got theirs first give them up when a newer one needs the room.

#include "core/batch/batch_list.h"

#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

namespace loudwise::batch {

// About 48 MB: some 110 hours of audio, input and output counted apiece.
inline constexpr std::size_t BATCH_CURVE_POINTS_MAX = 4'000'000;

class RowCurves {
public:
    explicit RowCurves(std::size_t max_points = BATCH_CURVE_POINTS_MAX) : max_(max_points) {}

    // The row of an id, or nullptr when it is no longer in the list.
    using RowLookup = std::function<BatchRow*(quint64 id)>;

    // Gives the row `id` its curves (in place of any it had), then takes them from the rows that
    // got theirs longest ago while the values held pass the bound; the newest row keeps its curves
    // even when they alone pass it.
    void keep(quint64 id, std::shared_ptr<const curve::CurveSet> curves, const RowLookup& row_of);
    // Every row lost its curves (a new run began).
    void clear();
    std::size_t points() const { return points_; }

private:
    struct Kept {
        quint64 id;
        std::size_t points;
    };
    std::size_t max_;
    std::size_t points_ = 0;
    std::list<Kept> order_;  // oldest first
    std::unordered_map<quint64, std::list<Kept>::iterator> where_;
};

}  // namespace loudwise::batch
