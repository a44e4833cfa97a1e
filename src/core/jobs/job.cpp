#include "core/jobs/job.h"

namespace loudwise::jobs {

QString status_word(JobStatus status) {
    switch (status) {
    case JobStatus::Success: return QStringLiteral("Success");
    case JobStatus::Error: return QStringLiteral("Error");
    case JobStatus::Cancel: return QStringLiteral("Cancel");
    case JobStatus::FileNotFound: return QStringLiteral("FileNotFound");
    case JobStatus::UnknownError: return QStringLiteral("UnknownError");
    case JobStatus::Skipped: return QStringLiteral("Skipped");
    }
    return QStringLiteral("UnknownError");
}

}  // namespace loudwise::jobs
