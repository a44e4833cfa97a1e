// A stand-in for ffmpeg/ffplay that does exactly what a script tells it, for the faults the real
// tools cannot show on demand (odd line ends, invalid UTF-8, floods, hangs, chosen exit codes).
//
// The script comes from the first of these environment variables that is set and not empty:
//   FAKE_TOOL_SCRIPT_<NAME>  NAME is this program's file name without extension, upper case
//                            (FAKE_TOOL_SCRIPT_FFPLAY for a copy named ffplay or ffplay.exe), so one
//                            folder can hold an ffmpeg and an ffplay that behave differently;
//   FAKE_TOOL_SCRIPT         commands separated by newlines or ";";
//   FAKE_TOOL_SCRIPT_FILE    a UTF-8 file of commands, one a line (TEXT may then hold ";").
// Blank lines and lines starting with "#" are skipped. A command is a word, one blank, then its
// argument, taken verbatim (leading blanks included, so ffmpeg's indented lines can be mimicked).
//
//   err TEXT          TEXT + LF to stderr          err_cr TEXT     TEXT + CR
//   err_crlf TEXT     TEXT + CR LF                 err_nonl TEXT   TEXT, no line end
//   err_raw HEX       the bytes given in hex (e.g. 66ff0a), for invalid UTF-8
//   out TEXT          TEXT + LF to stdout
//   flood N [TEXT]    N lines "TEXT i" (i = 1..N, TEXT defaults to "line") to stderr, in big writes
//   sleep MS          pause
//   hang              sleep until killed
//   wait_file FILE    sleep until FILE exists (a test lets the tool go on when it wants)
//   ignore_term       ignore SIGTERM from now on (no effect on Windows, which sends none)
//   write_last_arg [TEXT]  create the file the run writes, holding exactly TEXT: the file named by the
//                     last argument, or, when the run ends with a pipe output ("-map L -f f32le pipe:1"),
//                     by the last argument before that
//   args_to FILE      write argv[1..], each on a line of its own, UTF-8
//   stdin_to FILE     copy standard input up to its end into FILE (hangs if stdin is left open)
//   pid_to FILE       write the own process id in decimal
//   endless [TEXT]    lines "TEXT i" to stderr without end (TEXT defaults to "line")
//   endless_out [TEXT]  the same to stdout
//   huge_line N       N bytes "x" to stderr without a line end
//   huge_text N       N bytes of words ("lorem ipsum ...") to stderr without a line end
//   braces N          N times "{" to stderr, then LF
//   spawn_flooder FILE  start a grandchild that inherits stderr and floods it without end, keeping
//                     the pipe open after this process has gone; its process id goes to FILE
//   wait              wait for the grandchild to end (like "cmd & wait" in a shell)
//   crash NAME        end by the signal NAME (SEGV, ABRT, BUS, FPE, ILL, KILL, TERM); on Windows by
//                     the matching status code (SEGV: 0xC0000005, else 0xC0000409), as a crash looks there
//   exit CODE         end now with CODE
//   when_arg TEXT COMMAND  run COMMAND (with its argument) only when an argument holds TEXT, so one
//                     script can treat one input differently (slower, failing)
//   meter I TP LRA    in a measuring run (an argument "f32le", the last "pipe:1"): the run's description
//                     on stderr and, on stdout, 8 s of 48 kHz stereo float audio that the meter reads
//                     as I LUFS, TP dBTP and LRA LU (within 0.02; TP at least the louder tone's peak;
//                     I at or below -70: 0.3 s, shorter than a block, with that peak), then exit 0; in a
//                     run that also writes a file (a normalisation, "-c:a" among the arguments) the same
//                     audio goes to its pipe (twice side by side when its graph joins two with amerge)
//                     and the script goes on; in any other run nothing (so one script serves every step)
//   pcm N             N bytes of audio (zeros) to stdout with no description of them
//   endless_pcm       the description of a measuring run's audio on stderr, then silent audio on
//                     stdout without end
// Without a script, or at its end, the tool exits 0. A bad script or a failed file write ends it with
// exit code 97 and a line "fake_tool: ..." on stderr. stdout and stderr are flushed after every command.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr int SCRIPT_ERROR_EXIT = 97;

std::vector<std::string> g_args;  // argv[0..], UTF-8

[[noreturn]] void fail(std::string_view message) {
    std::fputs("fake_tool: ", stderr);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(SCRIPT_ERROR_EXIT);
}

void write_to(std::FILE* stream, std::string_view bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

#ifdef _WIN32
std::string to_utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();  // the terminating zero
    return out;
}
#endif

std::string env(const std::string& name) {
#ifdef _WIN32
    const std::wstring wide(name.begin(), name.end());  // names are ASCII
    const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);  // counts the terminating zero
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    if (GetEnvironmentVariableW(wide.c_str(), value.data(), size) != size - 1) return {};
    return to_utf8(value.c_str());
#else
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
#endif
}

// UTF-8 text to a path, so non-ASCII names work on Windows too.
std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

void write_file(std::string_view name, std::string_view bytes) {
    if (name.empty()) fail("no file name given");
    std::ofstream file(utf8_path(name), std::ios::binary | std::ios::trunc);
    if (file) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) fail("cannot write " + std::string(name));
}

std::string read_file(std::string_view name) {
    std::ifstream file(utf8_path(name), std::ios::binary);
    if (!file) fail("cannot read " + std::string(name));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

long long to_number(std::string_view text, std::string_view command) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        fail(std::string(command) + ": not a number: " + std::string(text));
    return value;
}

std::string hex_bytes(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        unsigned value = 0;
        const char* first = hex.data() + i;
        const auto [end, ec] = std::from_chars(first, first + std::min<std::size_t>(2, hex.size() - i), value, 16);
        if (ec != std::errc() || end != first + 2) fail("err_raw: bad hex: " + std::string(hex));
        bytes.push_back(static_cast<char>(value));
        i += 2;
    }
    return bytes;
}

std::string program_stem() {
    if (g_args.empty()) return {};
    const std::u8string name = utf8_path(g_args[0]).stem().u8string();
    std::string stem(name.begin(), name.end());
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return stem;
}

std::vector<std::string> load_script() {
    std::string text;
    bool semicolons = true;
    if (const std::string stem = program_stem(); !stem.empty()) text = env("FAKE_TOOL_SCRIPT_" + stem);
    if (text.empty()) text = env("FAKE_TOOL_SCRIPT");
    if (text.empty()) {
        if (const std::string file = env("FAKE_TOOL_SCRIPT_FILE"); !file.empty()) {
            text = read_file(file);
            semicolons = false;
        }
    }
    std::vector<std::string> commands;
    std::string current;
    const auto finish = [&] {
        if (!current.empty() && current.back() == '\r') current.pop_back();
        std::size_t start = 0;
        while (start < current.size() && (current[start] == ' ' || current[start] == '\t')) ++start;
        if (start < current.size() && current[start] != '#') commands.push_back(current.substr(start));
        current.clear();
    };
    for (const char c : text) {
        if (c == '\n' || (semicolons && c == ';'))
            finish();
        else
            current.push_back(c);
    }
    finish();
    return commands;
}

void flood(std::string_view argument) {
    const std::size_t blank = argument.find(' ');
    const long long count = to_number(argument.substr(0, blank), "flood");
    const std::string text =
        blank == std::string_view::npos ? std::string("line") : std::string(argument.substr(blank + 1));
    std::string buffer;
    for (long long i = 1; i <= count; ++i) {
        buffer += text;
        buffer += ' ';
        buffer += std::to_string(i);
        buffer += '\n';
        if (buffer.size() >= 64 * 1024) {
            write_to(stderr, buffer);
            buffer.clear();
        }
    }
    write_to(stderr, buffer);
}

// Never returns: writes "TEXT i" lines to `stream` until the reader goes away or this process is killed.
[[noreturn]] void endless(std::FILE* stream, std::string_view argument) {
    const std::string text = argument.empty() ? std::string("line") : std::string(argument);
    std::string buffer;
    for (unsigned long long i = 1;; ++i) {
        buffer += text;
        buffer += ' ';
        buffer += std::to_string(i);
        buffer += '\n';
        if (buffer.size() >= 16 * 1024) {
            if (std::fwrite(buffer.data(), 1, buffer.size(), stream) != buffer.size() || std::fflush(stream) != 0)
                std::_Exit(0);  // the pipe is gone
            buffer.clear();
        }
    }
}

// The argument that makes a copy of this program flood stderr at once (the grandchild on Windows).
constexpr std::string_view FLOODER_ARGUMENT = "--fake-tool-flooder";

#ifdef _WIN32
HANDLE g_grandchild = nullptr;
#else
pid_t g_grandchild = 0;
#endif

void spawn_flooder(std::string_view pid_file) {
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring command = L"\"" + self + L"\" " + std::wstring(FLOODER_ARGUMENT.begin(), FLOODER_ARGUMENT.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        fail("spawn_flooder: cannot start a copy of this program");
    CloseHandle(info.hThread);
    g_grandchild = info.hProcess;
    write_file(pid_file, std::to_string(static_cast<long long>(info.dwProcessId)));
#else
    const pid_t child = fork();
    if (child < 0) fail("spawn_flooder: fork failed");
    if (child == 0) endless(stderr, "grandchild");
    g_grandchild = child;
    write_file(pid_file, std::to_string(static_cast<long long>(child)));
#endif
}

void wait_for_grandchild() {
#ifdef _WIN32
    if (g_grandchild) WaitForSingleObject(g_grandchild, INFINITE);
#else
    if (g_grandchild > 0) waitpid(g_grandchild, nullptr, 0);
#endif
}

[[noreturn]] void crash(std::string_view name) {
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    const UINT code = name == "SEGV" ? 0xC0000005u : 0xC0000409u;
    TerminateProcess(GetCurrentProcess(), code);
    std::_Exit(static_cast<int>(code));
#else
    static const struct {
        const char* name;
        int number;
    } signals[] = {{"SEGV", SIGSEGV}, {"ABRT", SIGABRT}, {"BUS", SIGBUS}, {"FPE", SIGFPE},
                   {"ILL", SIGILL},   {"KILL", SIGKILL}, {"TERM", SIGTERM}};
    for (const auto& s : signals) {
        if (name == s.name) {
            std::signal(s.number, SIG_DFL);
            std::raise(s.number);
            std::_Exit(SCRIPT_ERROR_EXIT);
        }
    }
    fail("crash: unknown signal " + std::string(name));
#endif
}

bool has_argument(std::string_view text, bool within = false) {
    for (std::size_t i = 1; i < g_args.size(); ++i)
        if (within ? g_args[i].find(text) != std::string::npos : g_args[i] == text) return true;
    return false;
}

bool measuring_run() { return has_argument("f32le") && g_args.size() > 1 && g_args.back() == "pipe:1"; }

// A normalisation writes its file beside the pipe.
bool writing_run() { return measuring_run() && has_argument("-c:a"); }

// The file a run writes: see write_last_arg.
const std::string& written_file() {
    const std::size_t n = g_args.size();
    if (n >= 6 && g_args[n - 1] == "pipe:1" && g_args[n - 2] == "f32le" && g_args[n - 3] == "-f" && g_args[n - 5] == "-map")
        return g_args[n - 6];
    return g_args.back();
}

// 4 s each of a 1 kHz sine at two levels LRA apart whose gated mean is I, and at a peak of the
// louder one a smooth pulse (a Gaussian 4 samples wide, within the band of any interpolator) that
// takes that peak to TP: the pulse adds no measurable loudness, and each plateau's short-term values
// make one end of the range.
// Two programmes side by side when the run's graph joins two streams into its pipe.
int pipe_programmes() { return writing_run() && has_argument("amerge", true) ? 2 : 1; }

void describe_measured_audio() {
    write_to(stderr, "Input #0, wav, from 'input.wav':\n  Duration: 00:00:08.00, bitrate: 1536 kb/s\n"
                     "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 48000 Hz, stereo, s16, 1536 kb/s\n"
                     "Stream mapping:\n  Stream #0:0 -> #0:0 (pcm_s16le (native) -> pcm_f32le (native))\n");
    // A normalisation's file is its output #0, the pipe #1.
    const bool writing = writing_run();
    write_to(stderr, writing ? "Output #1, f32le, to 'pipe:1':\n" : "Output #0, f32le, to 'pipe:1':\n");
    write_to(stderr, "  Metadata:\n    encoder         : Lavf59.27.100\n");
    write_to(stderr, writing ? "  Stream #1:0" : "  Stream #0:0");
    write_to(stderr, pipe_programmes() == 2 ? ": Audio: pcm_f32le, 48000 Hz, 4.0, flt, 6144 kb/s\n"
                                            : ": Audio: pcm_f32le, 48000 Hz, stereo, flt, 3072 kb/s\n");
    std::fflush(stderr);
}

void write_measured_audio(double i, double tp, double lra) {
    constexpr int RATE = 48000;
    describe_measured_audio();
    const bool audible = i > -70;
    double low = i - lra, high = i;  // only the louder plateau passes the relative gate
    if (lra < 12.8) {
        low = i - 10 * std::log10((1 + std::pow(10.0, lra / 10)) / 2);
        high = low + lra;
    }
    const double tau = 6.283185307179586;
    const double peak = std::pow(10.0, tp / 20);
    std::vector<float> frames;
    const std::size_t channels = 2 * std::size_t(pipe_programmes());
    auto put = [&](double v) {
        for (std::size_t c = 0; c < channels; ++c) frames.push_back(float(v));
        if (frames.size() >= channels * 4800) {
            std::fwrite(frames.data(), sizeof(float), frames.size(), stdout);
            frames.clear();
        }
    };
    auto pulse = [](long long n, long long at, double height) {
        const double d = double(n - at) / 4.0;
        return height * std::exp(-d * d / 2);
    };
    if (!audible) {
        // The pulse alone, shorter than one 400 ms block: nothing to gate.
        for (long long n = 0; n < RATE * 3 / 10; ++n) put(pulse(n, RATE / 10, peak));
    } else {
        const long long plateau = 4LL * RATE;
        const double a = std::pow(10.0, high / 20);
        // A positive peak of the louder sine (a period is 48 samples, its peak the 12th), mid-way.
        const long long at = plateau + plateau / 2 + 12;
        for (long long n = 0; n < 2 * plateau; ++n) {
            const double level = n < plateau ? low : high;
            double v = std::pow(10.0, level / 20) * std::sin(tau * 1000.0 * double(n) / RATE);
            if (peak > a && n > at - 64 && n < at + 64) v += pulse(n, at, peak - a);
            put(v);
        }
    }
    std::fwrite(frames.data(), sizeof(float), frames.size(), stdout);
    std::fflush(stdout);
    write_to(stderr, "size=N/A time=00:00:08.00 bitrate=N/A speed= 100x\n");
    std::fflush(stderr);
}

void repeat_block(const std::string& block, long long count, bool line_end) {
    for (long long left = count; left > 0; left -= static_cast<long long>(block.size()))
        std::fwrite(block.data(), 1, static_cast<std::size_t>(std::min<long long>(left, block.size())), stderr);
    if (line_end) std::fputc('\n', stderr);
}

void repeat_byte(char byte, long long count, bool line_end) { repeat_block(std::string(64 * 1024, byte), count, line_end); }

long long own_pid() {
#ifdef _WIN32
    return static_cast<long long>(GetCurrentProcessId());
#else
    return static_cast<long long>(getpid());
#endif
}

void run(const std::string& line) {
    const std::size_t blank = line.find(' ');
    const std::string_view command = std::string_view(line).substr(0, blank);
    const std::string_view argument =
        blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank + 1);

    if (command == "err") {
        write_to(stderr, argument);
        write_to(stderr, "\n");
    } else if (command == "err_cr") {
        write_to(stderr, argument);
        write_to(stderr, "\r");
    } else if (command == "err_crlf") {
        write_to(stderr, argument);
        write_to(stderr, "\r\n");
    } else if (command == "err_nonl") {
        write_to(stderr, argument);
    } else if (command == "err_raw") {
        write_to(stderr, hex_bytes(argument));
    } else if (command == "out") {
        write_to(stdout, argument);
        write_to(stdout, "\n");
    } else if (command == "flood") {
        flood(argument);
    } else if (command == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(to_number(argument, command)));
    } else if (command == "wait_file") {
        if (argument.empty()) fail("wait_file: no file name given");
        std::error_code code;
        while (!std::filesystem::exists(utf8_path(argument), code)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (command == "hang") {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } else if (command == "ignore_term") {
        std::signal(SIGTERM, SIG_IGN);
    } else if (command == "write_last_arg") {
        if (g_args.size() < 2) fail("write_last_arg: no arguments");
        write_file(written_file(), argument);
    } else if (command == "args_to") {
        std::string text;
        for (std::size_t i = 1; i < g_args.size(); ++i) text += g_args[i] + '\n';
        write_file(argument, text);
    } else if (command == "stdin_to") {
        const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        write_file(argument, input);
    } else if (command == "pid_to") {
        write_file(argument, std::to_string(own_pid()));
    } else if (command == "endless") {
        endless(stderr, argument);
    } else if (command == "endless_out") {
        endless(stdout, argument);
    } else if (command == "huge_line") {
        repeat_byte('x', to_number(argument, command), false);
    } else if (command == "huge_text") {
        std::string words;
        while (words.size() < 64 * 1024) words += "lorem ipsum dolor sit amet ";
        repeat_block(words, to_number(argument, command), false);
    } else if (command == "braces") {
        repeat_byte('{', to_number(argument, command), true);
    } else if (command == "spawn_flooder") {
        spawn_flooder(argument);
    } else if (command == "wait") {
        wait_for_grandchild();
    } else if (command == "crash") {
        crash(argument);
    } else if (command == "meter") {
        if (!measuring_run()) return;
        std::istringstream values{std::string(argument)};
        double i = 0, tp = 0, lra = 0;
        if (!(values >> i >> tp >> lra)) fail("meter: three values wanted: " + std::string(argument));
        write_measured_audio(i, tp, lra);
        if (!writing_run()) std::exit(0);
    } else if (command == "when_arg") {
        const std::size_t gap = argument.find(' ');
        if (gap == std::string_view::npos) fail("when_arg: TEXT and COMMAND wanted: " + std::string(argument));
        const std::string_view text = argument.substr(0, gap);
        bool found = false;
        for (std::size_t i = 1; i < g_args.size(); ++i) found |= g_args[i].find(text) != std::string::npos;
        if (found) run(std::string(argument.substr(gap + 1)));
    } else if (command == "endless_pcm") {
        describe_measured_audio();
        const std::vector<float> silence(2 * 4800, 0.0f);
        for (;;)
            if (std::fwrite(silence.data(), sizeof(float), silence.size(), stdout) != silence.size()) std::_Exit(0);
    } else if (command == "pcm") {
        const std::string zeros(std::size_t(to_number(argument, command)), '\0');
        std::fwrite(zeros.data(), 1, zeros.size(), stdout);
    } else if (command == "exit") {
        const long long code = to_number(argument, command);
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(static_cast<int>(code));
    } else {
        fail("unknown command: " + line);
    }
}

int run_script() {
#ifdef _WIN32
    // No CR LF translation: the bytes written are the bytes a test reads.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    for (const std::string& command : load_script()) {
        run(command);
        std::fflush(stdout);
        std::fflush(stderr);
    }
    return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
    for (int i = 0; i < argc; ++i) g_args.push_back(to_utf8(argv[i]));
    if (g_args.size() == 2 && g_args[1] == FLOODER_ARGUMENT) {
        _setmode(_fileno(stderr), _O_BINARY);
        endless(stderr, "grandchild");
    }
    return run_script();
}
#else
int main(int argc, char* argv[]) {
    for (int i = 0; i < argc; ++i) g_args.emplace_back(argv[i]);
    return run_script();
}
#endif
