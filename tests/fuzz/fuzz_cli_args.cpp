// loudwise-cli's arguments: the input split at zero bytes into arguments.
#include "cli/cli_args.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList arguments;
    for (const QByteArray& argument : bytes.split('\0')) arguments << QString::fromUtf8(argument);
    loudwise::cli::parse_cli_arguments(arguments);
    return 0;
}
