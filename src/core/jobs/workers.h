#pragma once
// The kinds of job, each run to its end on the calling thread (a runner's worker thread). The
// tool child is recorded in `slot` while it runs, so another thread can end it; the listener hears
// the tool's lines and, last, the report, which is also returned.

#include "core/jobs/job.h"
#include "core/tools/tool_process.h"

namespace loudwise::jobs {

// Measures the input: integrated loudness, true peak and loudness range, and the curves every 100 ms.
JobReport audio_analysis_thread_function(const JobRequest& request, JobListener& listener, tools::ChildSlot& slot);

// The same of the input as a normalisation's output carries it (48 kHz, two channels), or as it is
// stored with the request's measure_as_stored: the album's gating blocks are its curves' blocks().
JobReport block_measurement_thread_function(const JobRequest& request, JobListener& listener,
                                            tools::ChildSlot& slot);

// Writes the normalised output beside the input through a temporary file and an atomic replace; an
// output already there is replaced (asking is the caller's business).
JobReport normalize_audio_thread_function(const JobRequest& request, JobListener& listener,
                                          tools::ChildSlot& slot);

// Writes the input's loudness into its tags (tags/loudness_tags.h): measured first unless the
// request carries its values (an album's measurement), and not measured at all when the file takes
// no tags, cannot be read as its format, or is tagged for the reference already (Skipped, unless
// forced). Written: Success with the fields in the report; not written: Error, or Skipped for a
// format that takes no tags, with the reason as the message.
JobReport tag_file_thread_function(const JobRequest& request, JobListener& listener, tools::ChildSlot& slot);

// The one that the request's kind names.
JobReport run_job(const JobRequest& request, JobListener& listener, tools::ChildSlot& slot);

// The start messages of the two kinds, with `filename` standing for the input (the window shows the
// base name, the log the whole path).
QString analysis_start_message(const QString& filename);
QString normalization_start_message(const JobRequest& request, const QString& filename);
// "Loudness tags written (FLAC): KEY=value, ...".
QString tag_written_text(const QString& format, const QMap<QString, QString>& fields);

}  // namespace loudwise::jobs
