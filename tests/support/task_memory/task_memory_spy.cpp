#include "task_memory_spy.h"

std::size_t TaskMemorySpy::Observation::Live() const
{
    std::size_t live = 0;
    for (void* block : allocated) {
        live += freed.count(block) == 0 ? 1 : 0;
    }
    return live;
}

void TaskMemorySpy::Arm(ULONG failAt)
{
    const std::lock_guard lock(m_lock);
    m_armed = true;
    m_failAt = failAt;
    m_count = 0;
    m_seen = Observation{};
}

TaskMemorySpy::Observation TaskMemorySpy::Disarm()
{
    const std::lock_guard lock(m_lock);
    m_armed = false;
    return m_seen;
}

HRESULT TaskMemorySpy::QueryInterface(REFIID riid, void** object)
{
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
        *object = static_cast<IMallocSpy*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

SIZE_T TaskMemorySpy::PreAlloc(SIZE_T request)
{
    const std::lock_guard lock(m_lock);
    if (m_armed && ++m_count == m_failAt) {
        m_seen.failed = true;
        return 0; // makes the allocation fail
    }
    return request;
}

void* TaskMemorySpy::PostAlloc(void* actual)
{
    const std::lock_guard lock(m_lock);
    if (m_armed && actual != nullptr) {
        m_seen.allocated.insert(actual);
        m_seen.freed.erase(actual); // a block handed out again
    }
    return actual;
}

void* TaskMemorySpy::PreFree(void* request, BOOL)
{
    const std::lock_guard lock(m_lock);
    if (m_armed && request != nullptr) {
        m_seen.freed.insert(request);
    }
    return request;
}
