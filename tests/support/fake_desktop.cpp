#include "fake_desktop.h"

namespace loudwise::testing {

FakeDesktop::FakeDesktop() {
    clock_.start();
    gui::set_desktop(this);
}
FakeDesktop::~FakeDesktop() { gui::set_desktop(nullptr); }

namespace {

DesktopCall call_of(const QString& kind, const QString& title = {}, const QString& text = {}) {
    DesktopCall call;
    call.kind = kind;
    call.title = title;
    call.text = text;
    return call;
}

}  // namespace

void FakeDesktop::record(DesktopCall call) {
    call.at_ms = clock_.elapsed();
    calls << call;
    if (on_call) on_call(call);
}

void FakeDesktop::show_error(QWidget*, const QString& title, const QString& text) {
    record(call_of(QStringLiteral("error"), title, text));
}

void FakeDesktop::show_error_details(QWidget*, const QString& title, const QString& text, const QString& details) {
    DesktopCall call = call_of(QStringLiteral("error"), title, text);
    call.details = details;
    record(call);
}

void FakeDesktop::show_info(QWidget*, const QString& title, const QString& text) {
    record(call_of(QStringLiteral("info"), title, text));
}

void FakeDesktop::show_warning(QWidget*, const QString& title, const QString& text) {
    record({QStringLiteral("warning"), title, text, {}, {}, 0, 0, 0});
}

bool FakeDesktop::ask_yes_no(QWidget*, const QString& title, const QString& text) {
    record(call_of(QStringLiteral("question"), title, text));
    return !yes_no_answers.isEmpty() && yes_no_answers.takeFirst();
}

QString FakeDesktop::choose_open_file(QWidget*, const QString& title, const QStringList& filters,
                                      const QString& default_suffix, const QString& directory) {
    DesktopCall call = call_of(QStringLiteral("open_file"), title);
    call.filters = filters;
    call.default_suffix = default_suffix;
    call.directory = directory;
    record(call);
    return chosen_files.isEmpty() ? QString() : chosen_files.takeFirst();
}

QStringList FakeDesktop::choose_open_files(QWidget*, const QString& title, const QStringList& filters) {
    record({QStringLiteral("open_files"), title, {}, filters, {}, 0, 0, 0});
    return chosen_file_lists.isEmpty() ? QStringList() : chosen_file_lists.takeFirst();
}

QString FakeDesktop::choose_save_file(QWidget*, const QString& title, const QStringList& filters,
                                      const QString& default_suffix, const QString& suggested) {
    DesktopCall call{QStringLiteral("save_file"), title, {}, filters, default_suffix, 0, 0, 0};
    call.directory = suggested;
    record(call);
    return saved_files.isEmpty() ? QString() : saved_files.takeFirst();
}

int FakeDesktop::ask_choice(QWidget*, const QString& title, const QString& text, const QStringList& buttons) {
    record({QStringLiteral("choice"), title, text, buttons, {}, 0, 0, 0});
    return choice_answers.isEmpty() ? -1 : choice_answers.takeFirst();
}

QString FakeDesktop::choose_folder(QWidget*, const QString& title) {
    record(call_of(QStringLiteral("folder"), title));
    return chosen_folders.isEmpty() ? QString() : chosen_folders.takeFirst();
}

void FakeDesktop::tone(int frequency_hz, int duration_ms) {
    DesktopCall call = call_of(QStringLiteral("tone"));
    call.frequency_hz = frequency_hz;
    call.duration_ms = duration_ms;
    record(call);
}

void FakeDesktop::open_url(const QString& url) { record(call_of(QStringLiteral("url"), url)); }

bool FakeDesktop::open_folder(const QString& folder) {
    record(call_of(QStringLiteral("open_folder"), folder));
    return open_folder_answers.isEmpty() || open_folder_answers.takeFirst();
}

void FakeDesktop::force_focus(QWidget*) { record(call_of(QStringLiteral("focus"))); }

void FakeDesktop::process_pending_events(QWidget*) { record(call_of(QStringLiteral("events"))); }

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
