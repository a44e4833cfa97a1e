#include "core/i18n/language.h"

#include "core/i18n/catalogue.h"
#include "core/loudness/presets.h"

namespace loudwise::i18n {

bool load_language(const QString& code) {
    const auto loaded = load_catalogue(code);
    if (!loaded) return false;
    loudness::rebuild_preset_tables(*loaded);
    return true;
}

}  // namespace loudwise::i18n
