#pragma once
// The batch list as a table for a view: one row per file, the columns below, texts from the
// catalogue (re-read by relabel()), and a sort value per cell so numbers sort as numbers.

#include "core/batch/batch_list.h"

#include <QAbstractTableModel>

namespace loudwise::batch {

enum BatchColumn {
    COLUMN_FILE,
    COLUMN_DURATION,
    COLUMN_STATUS,
    COLUMN_INPUT_I,
    COLUMN_INPUT_TP,
    COLUMN_INPUT_LRA,
    COLUMN_GAIN,
    COLUMN_OUTPUT_I,
    COLUMN_OUTPUT_TP,
    COLUMN_OUTPUT_FILE,
    COLUMN_MESSAGE,
    COLUMN_COUNT
};

// The value a view sorts by (numbers as numbers, statuses in their order).
inline constexpr int SORT_ROLE = Qt::UserRole;
// The row's id (a quint64), for finding it again whatever the sorting.
inline constexpr int ROW_ID_ROLE = Qt::UserRole + 1;

// The catalogue text of a status.
QString status_text(RowStatus status);
// "m:ss" or "h:mm:ss"; empty while unknown.
QString duration_text(double seconds);
// `text` as a tooltip that shows it as it is, even when it looks like markup ("<b>.wav").
QString plain_tooltip(const QString& text);
// A gain with its sign and two decimals, "+3.20" (the point whatever the locale).
QString gain_text(double gain_db);

class BatchTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit BatchTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const BatchList& list() const { return list_; }
    // Row access for the batch run; call row_changed after changing one.
    BatchRow& row(int index) { return list_.at(index); }
    int index_of(quint64 id) const { return list_.index_of(id); }
    void row_changed(int index);
    void all_rows_changed();

    AddResult add(const QStringList& paths);
    void remove_ids(const QList<quint64>& ids);
    void clear();

    // After a language change: headers and every text anew.
    void relabel();

    // The header row and one record per row, in list order, as the list shows them except that the
    // header's names are fixed ("file", "status", "integrated_lufs", ...), the status is the command
    // line's word ("Success", "Error", "Cancel", ...; empty while the row has not ended), the paths
    // are whole and the duration is in seconds; numbers always with a point.
    QList<QStringList> export_records() const;

private:
    QString cell_text(const BatchRow& row, int column) const;
    BatchList list_;
};

}  // namespace loudwise::batch
