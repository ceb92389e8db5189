// What every object of one environment shares: its configuration, its journal, the
// task queue on the environment's thread and the engine.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "browser.h"
#include "journal.h"
#include "runtime_config.h"
#include "task_queue.h"

namespace webview_standin {

struct Runtime {
    RuntimeConfig config;
    std::shared_ptr<Journal> journal; // null: nothing is recorded
    std::unique_ptr<TaskQueue> tasks;
    // Released before the queue: closing the engine needs no more of the loop.
    std::shared_ptr<Browser> browser;

    void Record(const JournalLine& line) const
    {
        if (journal) {
            journal->Write(line);
        }
    }
};

// Event registration tokens: distinct and non-zero across all views of the process.
inline INT64 NextRegistrationToken() noexcept
{
    static std::atomic<INT64> last{0};
    return ++last;
}

} // namespace webview_standin
