#pragma once
// Names derived from the source path: its base name, and the output and temporary files beside it.

#include "core/tools/tools.h"

#include <QString>

namespace loudwise::loudness {

inline const QString OUTPUT_SUFFIX = QStringLiteral("-Normalized");
inline const QString TEMP_FILE_EXTENSION = QStringLiteral(".temp");
// The temporary file's marker when the usual one would make its name too long: with it the
// temporary name is shorter than the output's, so it fits wherever the output fits.
inline const QString SHORT_TEMP_MARKER = QStringLiteral("-Norm.temp");
// The longest file name (without its folder) that the usual file systems take: 255 bytes of UTF-8
// on Unix, 255 UTF-16 units on Windows.
inline constexpr qsizetype MAX_FILE_NAME_LENGTH = 255;

// Whether `c` separates folders under `rule` ("/" and "\" on Windows, "/" elsewhere).
bool is_path_separator(QChar c, tools::PathRule rule);

// The file's own name: what follows the last separator.
QString base_name(const QString& path, tools::PathRule rule = tools::native_path_rule());

// The extension of the file's own name: its last "." and all that follows, unless only dots stand
// before that "." (".wav" has none). Empty when there is none.
QString extension_of(const QString& path, tools::PathRule rule = tools::native_path_rule());

// The path a user means by what was typed, pasted or dropped into the file field: blanks around it
// and one pair of quotes around it are removed, and a file:// address becomes its local path
// (percent-encoding decoded). Any other text is returned as it stands.
QString source_path_from_text(const QString& text);

struct OutputNames {
    QString output_file;            // <path without extension>-Normalized<ext>
    QString temporary_output_file;  // <path without extension>-Normalized.temp<ext>, or, when that
                                    // name is longer than max_name_length, <...>-Norm.temp<ext>
};
OutputNames output_names(const QString& input_path, const QString& format_extension,
                         tools::PathRule rule = tools::native_path_rule(), qsizetype max_name_length = MAX_FILE_NAME_LENGTH);

// The length of a run's token in a temporary name.
inline constexpr qsizetype RUN_TOKEN_LENGTH = 8;
// A token of RUN_TOKEN_LENGTH random lower-case hex digits, new for every call.
QString new_run_token();

// The temporary file for `output_file` (as output_names() names it) that only the run holding
// `token` writes: <output without extension>.<token>.temp<ext>. Two runs that write the same
// output at once (a job started again while its first run goes on) never share one. When that name
// is longer than max_name_length: <stem>.<first 5 of token>.temp<ext>, no longer than the output's.
QString run_temporary_file(const QString& output_file, const QString& token, tools::PathRule rule = tools::native_path_rule(),
                           qsizetype max_name_length = MAX_FILE_NAME_LENGTH);

// The working copy that one tagging writes beside a file and then puts in its place:
// <path without extension>.loudwise-tags.<token>.temp<ext>, so that no other tagging of the same
// file (another run, another program instance) ever writes the same copy. When that name is too
// long: loudwise-tags-<16 hex digits of the name's hash>.<token>.temp<ext> in the same folder.
inline const QString TAG_TEMP_MARKER = QStringLiteral(".loudwise-tags");
QString tag_temporary_path(const QString& path, const QString& token, tools::PathRule rule = tools::native_path_rule(),
                           qsizetype max_name_length = MAX_FILE_NAME_LENGTH);
// Whether a file's own name is such a copy's.
bool is_tag_temporary_name(const QString& name);

// Whether a file name is one this program writes: an output ("...-Normalized.ext"), a temporary
// file of any run, or a tagging's working copy. Folder scans leave them out, so a folder normalised once does not bring its
// outputs back for a second round.
bool is_own_file_name(const QString& name, tools::PathRule rule = tools::native_path_rule());
// Whether it is one of this program's temporary files (of a normalisation or a tagging): never an
// input of anything.
bool is_own_temporary_name(const QString& name, tools::PathRule rule = tools::native_path_rule());

}  // namespace loudwise::loudness
