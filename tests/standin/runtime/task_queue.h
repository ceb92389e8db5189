// The runtime's work for the shell's thread: tasks posted from any thread run one at
// a time from that thread's message loop, through a hidden message-only window; a
// delayed task waits on that window's timer. Each message runs one task, and the next
// message is posted behind whatever came meanwhile, so the messages posted to the
// window (WM_CLOSE among them) never wait behind a stream of tasks; while input waits,
// the next turn comes on a timer instead, after the input.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace webview_standin {

using Task = std::function<void()>;

// The part of a queue that worker threads hold. Once the queue is gone, posting
// drops the task on the posting thread, so a worker's task must own nothing that
// has to be released on the queue's thread.
class TaskInbox : public std::enable_shared_from_this<TaskInbox> {
public:
    explicit TaskInbox(HWND window) noexcept : m_window(window) {}
    TaskInbox(const TaskInbox&) = delete;
    TaskInbox& operator=(const TaskInbox&) = delete;

    // False when the queue is gone and the task was dropped.
    bool Post(Task task);
    // Runs the task from the loop once the time has passed; on the queue's thread only.
    // False when the queue is gone or no timer could be set.
    bool PostAfter(unsigned milliseconds, Task task);
    // The delayed task's time has come (the window's WM_TIMER).
    void TimerElapsed(UINT_PTR timer) noexcept;

    // Runs the next waiting task (the window's message); a task that pumps messages
    // does not start the next one.
    void RunNext() noexcept;

    // Ends posting and hands back the tasks that never ran.
    std::deque<Task> Close();

private:
    // Asks the loop for the next task's turn, unless it has been asked already; on the
    // queue's thread only (it looks at that thread's input).
    void ScheduleNext() noexcept;

    std::mutex m_mutex;
    std::deque<Task> m_tasks;
    std::map<UINT_PTR, Task> m_delayed; // by timer id
    UINT_PTR m_lastTimer = 0;
    HWND m_window;
    bool m_closed = false;
    bool m_scheduled = false; // a message for the next task is on its way
    bool m_running = false; // a task runs on the queue's thread
};

class TaskQueue {
public:
    // A queue on the calling thread; null when its window cannot be created.
    static std::unique_ptr<TaskQueue> Create();

    TaskQueue(HWND window, std::shared_ptr<TaskInbox> inbox) noexcept : m_window(window), m_inbox(std::move(inbox)) {}
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;
    ~TaskQueue();

    void Post(Task task) { m_inbox->Post(std::move(task)); }
    const std::shared_ptr<TaskInbox>& Inbox() const noexcept { return m_inbox; }

private:
    HWND m_window;
    std::shared_ptr<TaskInbox> m_inbox;
};

} // namespace webview_standin
