#include "core/batch/row_curves.h"

namespace loudwise::batch {

void RowCurves::keep(BatchList& list, quint64 id, std::shared_ptr<const curve::CurveSet> curves) {
    const int index = list.index_of(id);
    if (index < 0) return;
    if (const auto it = where_.find(id); it != where_.end()) {
        points_ -= it->second->points;
        order_.erase(it->second);
        where_.erase(it);
    }
    const std::size_t points = curves ? curves->points() : 0;
    list.at(index).curves = std::move(curves);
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
        if (const int at = list.index_of(oldest.id); at >= 0) list.at(at).curves.reset();
    }
}

void RowCurves::clear() {
    order_.clear();
    where_.clear();
    points_ = 0;
}

}  // namespace loudwise::batch
