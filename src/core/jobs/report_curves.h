#pragma once
// The loudness picture's curves out of a job's report: the input's as measured and, when the
// written file was measured too, the output's, each with its file and integrated loudness. The
// caller adds the target and the ceiling the job ran with.

#include "core/curve/curve_set.h"
#include "core/jobs/job.h"

namespace loudwise::jobs {

// Empty (curve::CurveSet::empty()) when the report carries no curve of its input.
curve::CurveSet report_curves(const JobReport& report);

}  // namespace loudwise::jobs
