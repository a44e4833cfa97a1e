#include "core/jobs/report_curves.h"

namespace loudwise::jobs {

namespace {

curve::ShownCurve shown(const loudness::LoudnessValues& values, const QString& file) {
    curve::ShownCurve c;
    c.curve = values.curves;
    c.file = file;
    if (values.measurable()) c.integrated_lufs = values.integrated_lufs;
    return c;
}

}  // namespace

curve::CurveSet report_curves(const JobReport& report) {
    curve::CurveSet set;
    if (!report.loudness || !report.loudness->curves) return set;
    set.input = shown(*report.loudness, report.input);
    if (report.output_loudness && report.output_loudness->curves && !report.output_file.isEmpty())
        set.output = shown(*report.output_loudness, report.output_file);
    return set;
}

}  // namespace loudwise::jobs
