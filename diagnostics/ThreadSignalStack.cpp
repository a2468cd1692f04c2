#include "ThreadSignalStack.h"

#include "SanitizerBuild.h"

#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

namespace ferrow::ThreadSignalStack {

namespace {

constexpr size_t stackSize = 64 * 1024;

// Owned by one thread: set up on first use, taken down by the thread's exit (also through
// pthread_exit, which runs thread_local destructors).
class ThreadStack {
public:
    ThreadStack()
    {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
            return; // the thread has one already
        void *memory = ::mmap(nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = stackSize;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, stackSize);
            return;
        }
        m_memory = memory;
    }

    ~ThreadStack()
    {
        if (!m_memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(m_memory, stackSize);
    }

    ThreadStack(const ThreadStack &) = delete;
    ThreadStack &operator=(const ThreadStack &) = delete;

private:
    void *m_memory = nullptr;
};

} // namespace

void installOnThisThread()
{
    thread_local ThreadStack stack;
}

} // namespace ferrow::ThreadSignalStack

// The sanitizers' runtimes create threads through their own pthread_create, and must: a
// thread they did not see start is unknown to them (the thread sanitizer aborts at the first
// one, the address sanitizer while reporting). clang links those runtimes into the
// executable, where the wrapper below would replace theirs, so under a sanitizer it is left
// out. The address sanitizer then gives each thread an alternate signal stack itself; under
// the others a thread has one only once it calls installOnThisThread().
#ifdef FERROW_SANITIZED_THREADS

void ferrow::ThreadSignalStack::prepare() {}

#else

namespace {

struct Start {
    void *(*routine)(void *);
    void *argument;
};

void *startWithStack(void *data)
{
    const Start start = *static_cast<Start *>(data);
    delete static_cast<Start *>(data);
    ferrow::ThreadSignalStack::installOnThisThread();
    return start.routine(start.argument);
}

using CreateThread = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

CreateThread systemCreateThread()
{
    static const auto create = reinterpret_cast<CreateThread>(::dlsym(RTLD_NEXT, "pthread_create"));
    return create;
}

} // namespace

void ferrow::ThreadSignalStack::prepare()
{
    systemCreateThread();
}

// Every thread of the process starts here (Qt's, the standard library's and ours): the new
// thread sets up its alternate signal stack before running its routine.
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*routine)(void *),
                              void *argument)
{
    const CreateThread create = systemCreateThread();
    auto *start = new (std::nothrow) Start{routine, argument};
    if (!start)
        return create(thread, attributes, routine, argument);
    const int result = create(thread, attributes, startWithStack, start);
    if (result != 0)
        delete start;
    return result;
}

#endif
