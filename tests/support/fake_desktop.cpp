#include "fake_desktop.h"

namespace loudwise::testing {

FakeDesktop::FakeDesktop() {
    clock_.start();
    platform::set_desktop(this);
}
FakeDesktop::~FakeDesktop() { platform::set_desktop(nullptr); }

void FakeDesktop::record(DesktopCall call) {
    call.at_ms = clock_.elapsed();
    calls << call;
    if (on_call) on_call(call);
}

void FakeDesktop::show_error(QWidget*, const QString& title, const QString& text) {
    record({QStringLiteral("error"), title, text, {}, {}, 0, 0, 0});
}

void FakeDesktop::show_info(QWidget*, const QString& title, const QString& text) {
    record({QStringLiteral("info"), title, text, {}, {}, 0, 0, 0});
}

bool FakeDesktop::ask_yes_no(QWidget*, const QString& title, const QString& text) {
    record({QStringLiteral("question"), title, text, {}, {}, 0, 0, 0});
    return !yes_no_answers.isEmpty() && yes_no_answers.takeFirst();
}

QString FakeDesktop::choose_open_file(QWidget*, const QString& title, const QStringList& filters,
                                      const QString& default_suffix) {
    record({QStringLiteral("open_file"), title, {}, filters, default_suffix, 0, 0, 0});
    return chosen_files.isEmpty() ? QString() : chosen_files.takeFirst();
}

QStringList FakeDesktop::choose_open_files(QWidget*, const QString& title, const QStringList& filters) {
    record({QStringLiteral("open_files"), title, {}, filters, {}, 0, 0, 0});
    return chosen_file_lists.isEmpty() ? QStringList() : chosen_file_lists.takeFirst();
}

QString FakeDesktop::choose_save_file(QWidget*, const QString& title, const QStringList& filters,
                                      const QString& default_suffix) {
    record({QStringLiteral("save_file"), title, {}, filters, default_suffix, 0, 0, 0});
    return saved_files.isEmpty() ? QString() : saved_files.takeFirst();
}

int FakeDesktop::ask_choice(QWidget*, const QString& title, const QString& text, const QStringList& buttons) {
    record({QStringLiteral("choice"), title, text, buttons, {}, 0, 0, 0});
    return choice_answers.isEmpty() ? -1 : choice_answers.takeFirst();
}

QString FakeDesktop::choose_folder(QWidget*, const QString& title) {
    record({QStringLiteral("folder"), title, {}, {}, {}, 0, 0, 0});
    return chosen_folders.isEmpty() ? QString() : chosen_folders.takeFirst();
}

void FakeDesktop::tone(int frequency_hz, int duration_ms) {
    record({QStringLiteral("tone"), {}, {}, {}, {}, frequency_hz, duration_ms, 0});
}

void FakeDesktop::open_url(const QString& url) { record({QStringLiteral("url"), url, {}, {}, {}, 0, 0, 0}); }

QList<DesktopCall> FakeDesktop::of_kind(const QString& kind) const {
    QList<DesktopCall> out;
    for (const auto& call : calls)
        if (call.kind == kind) out << call;
    return out;
}

QStringList FakeDesktop::kinds() const {
    QStringList out;
    for (const auto& call : calls) out << call.kind;
    return out;
}

}  // namespace loudwise::testing

namespace loudwise::testing {

void FakeDesktop::force_focus(QWidget*) { record({QStringLiteral("focus"), {}, {}, {}, {}, 0, 0, 0}); }

void FakeDesktop::process_pending_events(QWidget*) { record({QStringLiteral("events"), {}, {}, {}, {}, 0, 0, 0}); }

}  // namespace loudwise::testing
