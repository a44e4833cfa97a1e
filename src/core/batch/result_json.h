#pragma once
// A file's result as one JSON object: what the command line prints with --json and what a results
// file records, so both say the same.

#include "core/batch/batch_engine.h"

#include <QJsonObject>

namespace loudwise::batch {

struct JsonFields {
    bool gain = false;     // gain_db and mode (a normalisation, an album)
    // output_integrated_lufs, output_true_peak_dbtp and output_loudness_range_lu: what a
    // normalisation wrote
    bool written = false;
    bool album = false;    // album_integrated_lufs
    bool tags = false;     // tags: the loudness fields written (a tagging)
};

// The reason first: for a failure its cause (the tool's last lines, or the plan's reason) and, for
// a tool that failed, the sentence with its exit code; for a skip why; for a success what is worth
// a look (too quiet to measure, a written file off its target). Empty when there is nothing to say.
QString result_message(const FileResult& result);

// file, status, integrated_lufs, true_peak_dbtp, loudness_range_lu, output, message, and the fields
// asked for (`tags`: an object of the fields written, key to text, or null). Numbers are null where nothing was measured; `message` as given (empty: null).
QJsonObject result_json(const FileResult& result, const QString& message, const JsonFields& fields,
                        const std::optional<AlbumGain>& album = std::nullopt);

}  // namespace loudwise::batch
