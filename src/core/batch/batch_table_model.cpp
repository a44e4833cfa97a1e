#include "core/batch/batch_table_model.h"

#include "core/i18n/catalogue.h"
#include "core/loudness/file_names.h"
#include "core/text/clock_text.h"

#include <cmath>
#include <limits>

namespace loudwise::batch {

using i18n::get_text;

namespace {

const char* const COLUMN_KEYS[COLUMN_COUNT] = {
    "batch_column_file",      "batch_column_duration",  "batch_column_status",    "batch_column_input_i",
    "batch_column_input_tp",  "batch_column_input_lra", "batch_column_gain",      "batch_column_output_i",
    "batch_column_output_tp", "batch_column_output_file", "batch_column_message",
};

// The export's column names: fixed, whatever the language, and the names of the command line's
// JSON fields where it has the same value, so scripts read both alike.
const char* const EXPORT_COLUMN_NAMES[COLUMN_COUNT] = {
    "file",           "duration_s",     "status",           "integrated_lufs",
    "true_peak_dbtp", "loudness_range_lu", "gain_db",       "output_integrated_lufs",
    "output_true_peak_dbtp", "output",  "message",
};

// A value text as a number for sorting; what is no number ("-inf", a dash) sorts first.
double sort_number(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : -std::numeric_limits<double>::infinity();
}

QString first_line(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

}  // namespace

QString plain_tooltip(const QString& text) {
    // A tooltip that looks like markup is shown as markup; a file name never is.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString status_text(RowStatus status) {
    switch (status) {
    case RowStatus::Waiting: return get_text(QStringLiteral("batch_status_waiting"));
    case RowStatus::Measuring: return get_text(QStringLiteral("batch_status_measuring"));
    case RowStatus::Normalizing: return get_text(QStringLiteral("batch_status_normalizing"));
    case RowStatus::Tagging: return get_text(QStringLiteral("batch_status_tagging"));
    case RowStatus::Done: return get_text(QStringLiteral("batch_status_done"));
    case RowStatus::Failed: return get_text(QStringLiteral("batch_status_failed"));
    case RowStatus::Cancelled: return get_text(QStringLiteral("batch_status_cancelled"));
    case RowStatus::Skipped: return get_text(QStringLiteral("batch_status_skipped"));
    }
    return {};
}

QString duration_text(double seconds) {
    if (seconds < 0) return {};
    return text::clock_text(seconds, text::clock_form_for(seconds));
}

QString gain_text(double gain_db) {
    return (gain_db >= 0 ? QStringLiteral("+") : QString()) + QString::number(gain_db, 'f', 2);
}

BatchTableModel::BatchTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int BatchTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : list_.size(); }
int BatchTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QString BatchTableModel::cell_text(const BatchRow& row, int column) const {
    switch (column) {
    case COLUMN_FILE: return loudness::base_name(row.input);
    case COLUMN_DURATION: return duration_text(row.duration_s);
    case COLUMN_STATUS: {
        const QString text = status_text(row.status);
        const bool moving = row.status == RowStatus::Measuring || row.status == RowStatus::Normalizing ||
                            row.status == RowStatus::Tagging;
        return moving && row.progress > 0 ? text + QStringLiteral(" %1%").arg(int(row.progress * 100)) : text;
    }
    case COLUMN_INPUT_I: return row.input_values ? row.input_values->input_i : QString();
    case COLUMN_INPUT_TP: return row.input_values ? row.input_values->input_tp : QString();
    case COLUMN_INPUT_LRA: return row.input_values ? row.input_values->lra : QString();
    case COLUMN_GAIN: return row.gain_db ? gain_text(*row.gain_db) : QString();
    case COLUMN_OUTPUT_I: return row.output_i;
    case COLUMN_OUTPUT_TP: return row.output_tp;
    case COLUMN_OUTPUT_FILE: return row.output_file.isEmpty() ? QString() : loudness::base_name(row.output_file);
    case COLUMN_MESSAGE: return first_line(row.message);
    }
    return {};
}

QVariant BatchTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.size()) return {};
    const BatchRow& row = list_.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: return cell_text(row, column);
    case Qt::ToolTipRole: {
        const QString text = column == COLUMN_FILE          ? row.input
                             : column == COLUMN_OUTPUT_FILE ? row.output_file
                                                            : row.message;
        return text.isEmpty() ? QVariant() : QVariant(plain_tooltip(text));
    }
    case Qt::TextAlignmentRole:
        if (column == COLUMN_FILE || column == COLUMN_STATUS || column == COLUMN_OUTPUT_FILE ||
            column == COLUMN_MESSAGE)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case SORT_ROLE:
        switch (column) {
        case COLUMN_DURATION: return row.duration_s;
        case COLUMN_STATUS: return int(row.status);
        case COLUMN_INPUT_I: case COLUMN_INPUT_TP: case COLUMN_INPUT_LRA: case COLUMN_OUTPUT_I: case COLUMN_OUTPUT_TP:
            return sort_number(cell_text(row, column));
        case COLUMN_GAIN: return row.gain_db ? *row.gain_db : -std::numeric_limits<double>::infinity();
        default: return cell_text(row, column);
        }
    case ROW_ID_ROLE: return QVariant::fromValue(row.id);
    default: return {};
    }
}

QVariant BatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= COLUMN_COUNT) return {};
    return get_text(QLatin1String(COLUMN_KEYS[section]));
}

void BatchTableModel::row_changed(int index) {
    if (index < 0 || index >= list_.size()) return;
    emit dataChanged(this->index(index, 0), this->index(index, COLUMN_COUNT - 1));
}

void BatchTableModel::all_rows_changed() {
    if (list_.empty()) return;
    emit dataChanged(index(0, 0), index(list_.size() - 1, COLUMN_COUNT - 1));
}

AddResult BatchTableModel::add(const QStringList& paths) {
    BatchList probe = list_;  // to know the count before the rows are announced
    const AddResult result = probe.add(paths);
    if (result.added == 0) return result;
    beginInsertRows({}, list_.size(), list_.size() + result.added - 1);
    list_ = std::move(probe);
    endInsertRows();
    return result;
}

void BatchTableModel::remove_ids(const QList<quint64>& ids) {
    beginResetModel();
    list_.remove_ids(ids);
    endResetModel();
}

void BatchTableModel::clear() {
    beginResetModel();
    list_.clear();
    endResetModel();
}

void BatchTableModel::relabel() {
    emit headerDataChanged(Qt::Horizontal, 0, COLUMN_COUNT - 1);
    all_rows_changed();
}

QList<QStringList> BatchTableModel::export_records() const {
    QList<QStringList> records;
    QStringList header;
    for (int c = 0; c < COLUMN_COUNT; ++c) header << QLatin1String(EXPORT_COLUMN_NAMES[c]);
    records << header;
    for (const BatchRow& row : list_.rows()) {
        QStringList record;
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            if (c == COLUMN_FILE)
                record << row.input;
            else if (c == COLUMN_OUTPUT_FILE)
                record << row.output_file;
            else if (c == COLUMN_DURATION)
                record << (row.duration_s < 0 ? QString() : QString::number(row.duration_s, 'f', 2));
            else if (c == COLUMN_STATUS)
                record << (row.ended ? jobs::status_word(*row.ended) : QString());
            else if (c == COLUMN_MESSAGE)
                record << row.message;
            else
                record << cell_text(row, c);
        }
        records << record;
    }
    return records;
}

}  // namespace loudwise::batch
