#include "core/batch/row_curves.h"

namespace loudwise::batch {

void RowCurves::keep(quint64 id, std::shared_ptr<const curve::CurveSet> curves, const RowLookup& row_of) {
    BatchRow* row = row_of(id);
    if (!row) return;
    if (const auto it = where_.find(id); it != where_.end()) {
        points_ -= it->second->points;
        order_.erase(it->second);
        where_.erase(it);
    }
    const std::size_t points = curves ? curves->points() : 0;
    row->curves = std::move(curves);
    if (points == 0) return;
    order_.push_back({id, points});
    where_[id] = std::prev(order_.end());
    points_ += points;
    // A row removed from the list meanwhile took its curves with it: it only leaves the count here.
    while (points_ > max_ && order_.size() > 1) {
        const Kept oldest = order_.front();
        order_.pop_front();
        where_.erase(oldest.id);
        points_ -= oldest.points;
        if (BatchRow* old = row_of(oldest.id)) old->curves.reset();
    }
}

void RowCurves::clear() {
    order_.clear();
    where_.clear();
    points_ = 0;
}

}  // namespace loudwise::batch
