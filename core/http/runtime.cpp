#include "http/runtime.hpp"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace vorn::http {

namespace {

thread_local const Runtime* current_runtime = nullptr;

std::atomic<unsigned> generation{0};

// Every live runtime and how many of their workers are inside run(), and the
// lazily built worker sets. Kept for the life of the process: the exit and
// fork hooks below read it.
struct Registry {
    std::mutex mu;
    std::condition_variable idle;
    std::vector<Runtime*> runtimes;
    int running = 0;
    std::vector<LazyWorkerSet*> lazy_sets;
};

Registry& registry() {
    static auto* r = new Registry();
    return *r;
}

// In the child of fork(), which runs only the thread that forked: the
// parent's workers are gone, and a lock one of them held stays held. The
// inherited runtimes are forgotten (never stopped, never destroyed: their
// event loops share kernel state with the parent's), and the next use builds
// new ones.
void after_fork_in_child() noexcept {
    generation.fetch_add(1, std::memory_order_acq_rel);
    auto& r = registry();
    new (&r.mu) std::mutex();
    new (&r.idle) std::condition_variable();
    r.runtimes.clear();
    r.running = 0;
    for (LazyWorkerSet* set : r.lazy_sets) set->after_fork_in_child();
}

[[maybe_unused]] const int fork_hook = [] {
    registry();
    return pthread_atfork(nullptr, nullptr, &after_fork_in_child);
}();

// At process exit every runtime is stopped and its workers get a moment to
// leave the handler they are in, so that no worker still uses OpenSSL,
// libcurl or a socket while the process tears them down (a WebSocket
// session closing as the program ends would otherwise race OpenSSL's own
// clean-up). The wait is bounded: a worker stuck waiting for a finalised
// interpreter does not hold the exit up.
void stop_all_at_exit() {
    auto& r = registry();
    std::unique_lock lk(r.mu);
    for (Runtime* rt : r.runtimes) rt->context().stop();
    r.idle.wait_for(lk, std::chrono::seconds(2), [&] { return r.running == 0; });
}

// Exit hooks run in the reverse order of their registration: OpenSSL is
// initialised first, so that its clean-up, registered then, runs after ours.
void install_exit_hook() {
    static std::once_flag once;
    std::call_once(once, [] {
        OPENSSL_init_ssl(0, nullptr);
        std::atexit(&stop_all_at_exit);
    });
}

}  // namespace

Runtime::Runtime(std::string name, unsigned threads)
    : ctx_(threads == 1 ? 1 : BOOST_ASIO_CONCURRENCY_HINT_DEFAULT), guard_(asio::make_work_guard(ctx_)) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    if (name.size() > 15) name.resize(15);  // the kernel's limit for thread names
    install_exit_hook();
    {
        auto& r = registry();
        std::lock_guard lk(r.mu);
        r.runtimes.push_back(this);
        r.running += static_cast<int>(threads);
    }
    threads_.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i) {
            threads_.emplace_back([this, name] {
                pthread_setname_np(pthread_self(), name.c_str());
                current_runtime = this;
                for (;;) {
                    try {
                        ctx_.run();
                        break;
                    } catch (...) {
                        // A handler must not take a worker down with it.
                    }
                }
                // Release this thread's OpenSSL state now, while the worker
                // still counts as running: left to the thread's exit, it
                // would race OpenSSL's own clean-up at process exit, which
                // runs as soon as the exit hook sees no worker running.
                OPENSSL_thread_stop();
                auto& r = registry();
                std::lock_guard lk(r.mu);
                if (--r.running == 0) r.idle.notify_all();
            });
        }
    } catch (const std::exception& e) {
        guard_.reset();
        ctx_.stop();
        for (auto& t : threads_) t.join();
        forget(threads - static_cast<unsigned>(threads_.size()));
        throw std::runtime_error(std::string("could not start runtime threads: ") + e.what());
    }
}

// Takes the runtime off the exit hook's list; `unstarted` workers never ran.
void Runtime::forget(unsigned unstarted) noexcept {
    auto& r = registry();
    std::lock_guard lk(r.mu);
    r.runtimes.erase(std::remove(r.runtimes.begin(), r.runtimes.end(), this), r.runtimes.end());
    r.running -= static_cast<int>(unstarted);
}

Runtime::~Runtime() {
    forget(0);
    guard_.reset();
    ctx_.stop();
    for (auto& t : threads_) {
        if (t.joinable()) {
            if (t.get_id() == std::this_thread::get_id()) t.detach();
            else t.join();
        }
    }
}

bool Runtime::on_worker_thread() const noexcept { return current_runtime == this; }

unsigned fork_generation() noexcept { return generation.load(std::memory_order_relaxed); }

WorkerSet::WorkerSet(std::string name, unsigned workers) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) workers_.push_back(std::make_unique<Runtime>(name, 1));
}

Runtime& WorkerSet::pick(const void* affinity) noexcept {
    std::size_t i;
    if (affinity) i = (reinterpret_cast<std::uintptr_t>(affinity) >> 6) * 0x9E3779B97F4A7C15ULL >> 32;
    else i = next_.fetch_add(1, std::memory_order_relaxed);
    return *workers_[i % workers_.size()];
}

LazyWorkerSet::LazyWorkerSet(std::string name) : name_(std::move(name)) {
    auto& r = registry();
    std::lock_guard lk(r.mu);
    r.lazy_sets.push_back(this);
}

void LazyWorkerSet::after_fork_in_child() noexcept { new (&mu_) std::mutex(); }

// Sets are never destroyed: operations may still be in flight at exit, and a
// set inherited through fork() belongs to the parent. A failed start leaves
// the cell as it was, so the next call tries again.
WorkerSet& LazyWorkerSet::build() {
    std::lock_guard lk(mu_);
    WorkerSet* set = set_.load(std::memory_order_acquire);
    if (set && set->generation() == fork_generation()) return *set;
    set = new WorkerSet(name_, 0);
    set_.store(set, std::memory_order_release);
    return *set;
}

WorkerSet& shared_runtime() {
    static auto* const cell = new LazyWorkerSet("vorn-runtime");
    try {
        return cell->get();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("the shared runtime could not be initialised: ") + e.what());
    }
}

}  // namespace vorn::http
