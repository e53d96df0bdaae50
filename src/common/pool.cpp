// Worker-count control for the pool facade. run_with_workers raises TBB's
// global cap when asked for more workers than the machine has, so a test can
// really run on N threads; an arena of N slots then bounds every nested call.
#include "common/pool.hpp"

#include <algorithm>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

namespace quilm::pool {

int worker_count() { return tbb::this_task_arena::max_concurrency(); }

void run_with_workers_impl(int n, void (*call)(void*), void* ctx) {
    n = std::max(n, 1);
    const int hw = tbb::info::default_concurrency();
    tbb::global_control cap(tbb::global_control::max_allowed_parallelism, std::max(n, hw));
    tbb::task_arena arena(n);
    arena.execute([&] { call(ctx); });
}

}  // namespace quilm::pool
