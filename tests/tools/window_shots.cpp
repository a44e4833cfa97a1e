// Renders the main window in each language (and with both custom-value fields shown) to PNG files,
// so that its look can be checked without a display: window_shots OUTPUT_FOLDER
// Run with QT_QPA_PLATFORM=offscreen from the build tree (it needs lang/ from the source folder).

#include "gui/startup.h"
#include "app_fixture.h"
#include "core/i18n/catalogue.h"
#include "gui/target_fields.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QTest>

using namespace loudwise;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    gui::apply_application_look();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    for (const QString& code : i18n::LANGUAGE_CODES_LIST) {
        for (bool custom : {false, true}) {
            testing::AppOptions options;
            options.options_ini = "[Settings]\nlanguage = " + code.toUtf8() + "\n";
            testing::AppFixture fixture(options);
            auto& c = testing::controls();
            if (custom) {
                c.lufs_preset_combobox->setCurrentIndex(c.lufs_preset_combobox->count() - 1);
                testing::main_window().targets().update_lufs_entry_state();
                c.true_peak_preset_combobox->setCurrentIndex(c.true_peak_preset_combobox->count() - 1);
                testing::main_window().targets().update_true_peak_entry_state();
            }
            QTest::qWait(50);
            const QString name = QStringLiteral("main_%1%2.png").arg(code, custom ? QStringLiteral("_custom") : QString());
            testing::main_window().grab().save(out + QLatin1Char('/') + name);
        }
    }
    return 0;
}
