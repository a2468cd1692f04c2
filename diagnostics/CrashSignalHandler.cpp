#include "CrashSignalHandler.h"

#include "ThreadSignalStack.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace ferrow::CrashSignalHandler {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr int signalCount = sizeof(fatalSignals) / sizeof(fatalSignals[0]);
constexpr size_t maxFrames = 64;
constexpr size_t maxValue = 2048;

// Fixed storage the handler reads. Written only while the handlers are not installed,
// except the breadcrumbs, which swap between two buffers.
char spoolFolder[400]; // with the file name the path still fits one Writer buffer
char executableName[256]; // the loader names the executable "", so its file name is kept here
char header[2048];
size_t headerLength = 0;
char breadcrumbs[2][4096];
size_t breadcrumbLength[2] = {0, 0};
std::atomic<int> breadcrumbSlot{0};

alignas(16) char alternateStack[64 * 1024];
stack_t previousStack{};
struct sigaction previousActions[signalCount];
std::terminate_handler previousTerminate = nullptr;
bool installed = false;
std::atomic<pid_t> reporter{0}; // the thread writing the report, 0 before any

// A small writer over a fixed buffer, flushed to a file descriptor.
struct Writer {
    explicit Writer(int target)
        : fd(target)
    {
    }

    int fd;
    char buffer[512];
    size_t used = 0;

    void flush()
    {
        size_t done = 0;
        while (done < used) {
            const ssize_t n = ::write(fd, buffer + done, used - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        used = 0;
    }
    void put(const char *text, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            if (used == sizeof buffer)
                flush();
            buffer[used++] = text[i];
        }
    }
    void put(const char *text) { put(text, std::strlen(text)); }
    void putDecimal(unsigned long long value)
    {
        char digits[24];
        size_t n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value);
        while (n)
            put(&digits[--n], 1);
    }
    void putHex(unsigned long long value)
    {
        static const char hex[] = "0123456789abcdef";
        put("0x");
        for (int shift = 60; shift >= 0; shift -= 4)
            put(&hex[(value >> shift) & 0xf], 1);
    }
    void putEscaped(const char *text)
    {
        for (size_t i = 0; text[i] && i < maxValue; ++i) {
            if (text[i] == '\\')
                put("\\\\");
            else if (text[i] == '\n')
                put("\\n");
            else
                put(&text[i], 1);
        }
    }
};

// "<folder>/<time>-<pid><suffix>"
void reportPath(char *out, size_t size, unsigned long long time, unsigned long long pid, const char *suffix)
{
    Writer w(-1);
    w.put(spoolFolder);
    w.put("/");
    w.putDecimal(time);
    w.put("-");
    w.putDecimal(pid);
    w.put(suffix);
    const size_t n = w.used < size - 1 ? w.used : size - 1;
    std::memcpy(out, w.buffer, n);
    out[n] = '\0';
}

// `describe` writes the lines that say what happened.
// The address where the signal struck, so the frames of this handler can be left out.
uintptr_t faultingInstruction(const void *context)
{
    if (!context)
        return 0;
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

const char *fileName(const char *path)
{
    const char *name = path;
    for (const char *at = path; *at; ++at) {
        if (*at == '/')
            name = at + 1;
    }
    return name;
}

// The GNU build id from a module's notes, or false when it has none.
bool writeBuildId(Writer &w, const dl_phdr_info *info)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE)
            continue;
        const size_t align = segment.p_align == 8 ? 8 : 4;
        const auto pad = [align](size_t n) { return (n + align - 1) & ~(align - 1); };
        const char *at = reinterpret_cast<const char *>(info->dlpi_addr + segment.p_vaddr);
        const char *end = at + segment.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto *note = reinterpret_cast<const ElfW(Nhdr) *>(at);
            const char *name = at + sizeof(ElfW(Nhdr));
            const char *desc = name + pad(note->n_namesz);
            const char *next = desc + pad(note->n_descsz);
            if (next > end || next <= at)
                break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
                note->n_descsz > 0 && note->n_descsz <= 64) {
                for (size_t k = 0; k < note->n_descsz; ++k) {
                    const auto byte = static_cast<unsigned char>(desc[k]);
                    w.put(&hex[byte >> 4], 1);
                    w.put(&hex[byte & 0xf], 1);
                }
                return true;
            }
            at = next;
        }
    }
    return false;
}

struct ImageScan {
    Writer *writer;
    void *const *frames;
    int count;
};

// One "image" line for each loaded module that holds a frame: where it was loaded, its
// size and build id, so a server can symbolicate the frame from the module's own symbols.
int writeImage(dl_phdr_info *info, size_t, void *data)
{
    const auto *scan = static_cast<const ImageScan *>(data);
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        low = start < low ? start : low;
        high = start + segment.p_memsz > high ? start + segment.p_memsz : high;
    }
    bool holdsFrame = false;
    for (int i = 0; i < scan->count && !holdsFrame; ++i)
        holdsFrame = uintptr_t(scan->frames[i]) >= low && uintptr_t(scan->frames[i]) < high;
    if (!holdsFrame)
        return 0;
    Writer &w = *scan->writer;
    w.put("image ");
    w.putHex(low);
    w.put(" ");
    w.putDecimal(high - low);
    w.put(" ");
    if (!writeBuildId(w, info))
        w.put("-");
    w.put(" ");
    w.putEscaped(info->dlpi_name && *info->dlpi_name ? fileName(info->dlpi_name) : executableName);
    w.put("\n");
    return 0;
}

template<typename Describe>
void writeReport(uintptr_t faultAt, Describe describe)
{
    const unsigned long long now = (unsigned long long)::time(nullptr);
    const unsigned long long pid = (unsigned long long)::getpid();
    char temporary[512];
    char finished[512];
    reportPath(temporary, sizeof temporary, now, pid, ".tmp");
    reportPath(finished, sizeof finished, now, pid, ".crash");
    const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    Writer w(fd);
    w.put("ferrow-crash 1\ntime ");
    w.putDecimal(now);
    w.put("\n");
    w.put(header, headerLength);
    describe(w);
    const int slot = breadcrumbSlot.load();
    w.put(breadcrumbs[slot], breadcrumbLength[slot]);
    void *frames[maxFrames];
    const int count = ::backtrace(frames, int(maxFrames));
    int first = 0;
    for (int i = 0; faultAt && i < count; ++i) {
        if (uintptr_t(frames[i]) == faultAt) {
            first = i;
            break;
        }
    }
    ImageScan scan{&w, frames + first, count - first};
    ::dl_iterate_phdr(writeImage, &scan);
    w.put("frames\n");
    w.flush();
    ::backtrace_symbols_fd(frames + first, count - first, fd);
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary, finished);
}

void dieWith(int signal)
{
    // Default action, unblocked, then the signal again: the process ends as it would have.
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

// True for the first fatal event of the process, which is the one reported. One that
// follows on the same thread (the abort after an uncaught exception, a fault inside this
// handler) just ends the process. One on another thread waits, for a bounded while, so the
// report is finished before the first thread ends the process; ending it at once would
// leave half a report that is never sent.
bool claimReport()
{
    const auto self = pid_t(::syscall(SYS_gettid));
    pid_t first = 0;
    if (reporter.compare_exchange_strong(first, self))
        return true;
    if (first != self) {
        const timespec pause{0, 10'000'000};
        for (int i = 0; i < 1000; ++i)
            ::nanosleep(&pause, nullptr);
    }
    return false;
}

void onSignal(int signal, siginfo_t *info, void *context)
{
    if (claimReport()) {
        writeReport(faultingInstruction(context), [&](Writer &w) {
            w.put("kind signal\nsignal ");
            w.putDecimal((unsigned long long)signal);
            w.put("\ncode ");
            w.putDecimal((unsigned long long)(info ? info->si_code : 0) & 0xffffffffu);
            w.put("\naddress ");
            w.putHex(info ? (unsigned long long)(uintptr_t)info->si_addr : 0);
            w.put("\n");
        });
    }
    dieWith(signal);
}

// Not in a signal context, but the heap may be in any state: it writes through the same
// fixed buffers and only reads the exception.
void onTerminate()
{
    if (claimReport()) {
        const char *typeName = nullptr;
        const char *what = nullptr;
        if (const std::type_info *type = abi::__cxa_current_exception_type()) {
            typeName = type->name();
            try {
                throw;
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {
            }
        }
        writeReport(0, [&](Writer &w) {
            w.put("kind exception\ntype ");
            w.putEscaped(typeName ? typeName : "std::terminate");
            w.put("\nvalue ");
            w.putEscaped(what ? what : "");
            w.put("\n");
        });
    }
    std::abort();
}

bool copyInto(char *target, size_t size, const QByteArray &value)
{
    if (size_t(value.size()) >= size)
        return false;
    std::memcpy(target, value.constData(), size_t(value.size()));
    target[value.size()] = '\0';
    return true;
}

} // namespace

QByteArray escapeValue(const QByteArray &value)
{
    QByteArray out = value;
    out.replace('\\', "\\\\").replace('\n', "\\n");
    return out;
}

bool install(const Setup &setup)
{
    uninstall();
    QByteArray headerLines = QByteArrayLiteral("release ");
    headerLines.append(escapeValue(setup.release)).append("\nserver_name ");
    headerLines.append(escapeValue(setup.serverName)).append('\n');
    if (!copyInto(spoolFolder, sizeof spoolFolder, setup.spoolFolder) ||
        !copyInto(header, sizeof header, headerLines))
        return false;
    headerLength = size_t(headerLines.size());
    reporter = 0;
    char executable[4096];
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    executable[length > 0 ? length : 0] = '\0';
    const char *name = fileName(executable);
    const size_t nameLength = std::min(std::strlen(name), sizeof executableName - 1);
    std::memcpy(executableName, name, nameLength);
    executableName[nameLength] = '\0';

    // The first backtrace loads the unwinder; doing it now keeps dlopen and malloc out of
    // the handler.
    void *warmUp[2];
    ::backtrace(warmUp, 2);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, &previousStack);

    struct sigaction action{};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < signalCount; ++i)
        ::sigaction(fatalSignals[i], &action, &previousActions[i]);
    previousTerminate = std::set_terminate(onTerminate);
    ThreadSignalStack::prepare();
    installed = true;
    return true;
}

void uninstall()
{
    if (!installed)
        return;
    for (int i = 0; i < signalCount; ++i)
        ::sigaction(fatalSignals[i], &previousActions[i], nullptr);
    std::set_terminate(previousTerminate);
    ::sigaltstack(&previousStack, nullptr);
    installed = false;
}

bool isInstalled()
{
    return installed;
}

void setBreadcrumbs(const QByteArray &lines)
{
    // Fill the slot the handler is not reading, then point it there.
    const int next = 1 - breadcrumbSlot.load();
    QByteArray fitting = lines.left(qsizetype(sizeof breadcrumbs[next]));
    if (fitting.size() < lines.size())
        fitting.truncate(fitting.lastIndexOf('\n') + 1); // whole lines only
    const size_t length = size_t(fitting.size());
    std::memcpy(breadcrumbs[next], fitting.constData(), length);
    breadcrumbLength[next] = length;
    breadcrumbSlot.store(next);
}

} // namespace ferrow::CrashSignalHandler
