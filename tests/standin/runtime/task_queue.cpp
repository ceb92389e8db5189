#include "task_queue.h"

#include <utility>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace webview_standin {

namespace {

constexpr UINT kRunTasksMessage = WM_APP + 1;
// The next task's turn while input waits; the delayed tasks' timers count up from 1.
constexpr UINT_PTR kTurnBehindInputTimer = ~UINT_PTR{0};
// The input that a posted turn would hold back: the loop takes posted messages first.
constexpr UINT kInputKinds = QS_KEY | QS_MOUSE;
constexpr wchar_t kTaskWindowClass[] = L"LumoraStandInTasks";

LRESULT CALLBACK TaskWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunTasksMessage) {
        if (auto* inbox = reinterpret_cast<TaskInbox*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            // The last task may end the queue; the inbox outlives this message.
            const std::shared_ptr<TaskInbox> keep = inbox->shared_from_this();
            keep->RunNext();
        }
        return 0;
    }
    if (message == WM_TIMER) {
        if (auto* inbox = reinterpret_cast<TaskInbox*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            const std::shared_ptr<TaskInbox> keep = inbox->shared_from_this();
            keep->TimerElapsed(wParam);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterTaskWindowClass()
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = TaskWindowProc;
        windowClass.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
        windowClass.lpszClassName = kTaskWindowClass;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

} // namespace

bool TaskInbox::Post(Task task)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed) {
            return false;
        }
        m_tasks.push_back(std::move(task));
        // A running task's end schedules the next turn, after looking at the input.
        if (m_scheduled || m_running) {
            return true;
        }
        m_scheduled = true;
    }
    PostMessageW(m_window, kRunTasksMessage, 0, 0);
    return true;
}

bool TaskInbox::PostAfter(unsigned milliseconds, Task task)
{
    const std::lock_guard lock(m_mutex);
    if (m_closed || SetTimer(m_window, m_lastTimer + 1, milliseconds, nullptr) == 0) {
        return false;
    }
    m_delayed.emplace(++m_lastTimer, std::move(task));
    return true;
}

void TaskInbox::TimerElapsed(UINT_PTR timer) noexcept
{
    KillTimer(m_window, timer);
    if (timer == kTurnBehindInputTimer) {
        RunNext();
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        auto delayed = m_delayed.extract(timer);
        if (delayed.empty()) {
            return;
        }
        m_tasks.push_back(std::move(delayed.mapped()));
    }
    ScheduleNext();
}

void TaskInbox::RunNext() noexcept
{
    Task task;
    {
        const std::lock_guard lock(m_mutex);
        m_scheduled = false;
        // A task that pumps messages takes this turn; the next is scheduled once it ends.
        if (m_running || m_tasks.empty()) {
            return;
        }
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_running = true;
    }
    task();
    // Released before the next turn: releasing captures may post.
    task = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        m_running = false;
    }
    ScheduleNext();
}

void TaskInbox::ScheduleNext() noexcept
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed || m_scheduled || m_tasks.empty()) {
            return;
        }
        m_scheduled = true;
    }
    // With input waiting, the turn goes on a timer, which the loop takes after input
    // (and paints): a stream of tasks never holds back a key or a click.
    if (HIWORD(GetQueueStatus(kInputKinds)) != 0
        && SetTimer(m_window, kTurnBehindInputTimer, USER_TIMER_MINIMUM, nullptr) != 0) {
        return;
    }
    PostMessageW(m_window, kRunTasksMessage, 0, 0);
}

std::deque<Task> TaskInbox::Close()
{
    const std::lock_guard lock(m_mutex);
    m_closed = true;
    std::deque<Task> unrun = std::exchange(m_tasks, {});
    for (auto& [timer, task] : m_delayed) {
        unrun.push_back(std::move(task));
    }
    m_delayed.clear();
    return unrun;
}

std::unique_ptr<TaskQueue> TaskQueue::Create()
{
    if (!RegisterTaskWindowClass()) {
        return nullptr;
    }
    HWND window = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
        reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr);
    if (window == nullptr) {
        return nullptr;
    }
    try {
        auto inbox = std::make_shared<TaskInbox>(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(inbox.get()));
        return std::make_unique<TaskQueue>(window, std::move(inbox));
    } catch (...) {
        DestroyWindow(window);
        throw;
    }
}

TaskQueue::~TaskQueue()
{
    // Destroyed here, outside the inbox's lock: releasing a task's captures may post.
    const std::deque<Task> unrun = m_inbox->Close();
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    if (GetWindowThreadProcessId(m_window, nullptr) == GetCurrentThreadId()) {
        DestroyWindow(m_window);
    } else {
        PostMessageW(m_window, WM_CLOSE, 0, 0);
    }
}

} // namespace webview_standin
