// Watches COM task memory (where browser strings and OLE Automation strings live):
// between Arm and Disarm it records the blocks allocated and freed, and can make the
// allocation with a chosen number fail. COM serialises the spy's calls; the lock
// covers the test's own reads. Registered for as long as a TaskMemorySpyRegistration
// lives.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstddef>
#include <mutex>
#include <set>

class TaskMemorySpy final : public IMallocSpy {
public:
    struct Observation {
        bool failed = false; // the chosen allocation was reached and failed
        std::set<void*> allocated; // blocks allocated since Arm
        std::set<void*> freed; // blocks freed since Arm
        std::size_t Live() const; // allocated and not freed
    };

    // Counts allocations from 1; failAt 0 lets every one succeed.
    void Arm(ULONG failAt = 0);
    Observation Disarm();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    // Owned by the test: counting references would change nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T request) override;
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override;
    void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override;
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL) override
    {
        *newRequest = request;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, BOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    std::mutex m_lock;
    bool m_armed = false;
    ULONG m_failAt = 0;
    ULONG m_count = 0;
    Observation m_seen;
};

class TaskMemorySpyRegistration {
public:
    explicit TaskMemorySpyRegistration(TaskMemorySpy& spy) noexcept : m_registered(SUCCEEDED(CoRegisterMallocSpy(&spy)))
    {
    }
    TaskMemorySpyRegistration(const TaskMemorySpyRegistration&) = delete;
    TaskMemorySpyRegistration& operator=(const TaskMemorySpyRegistration&) = delete;
    ~TaskMemorySpyRegistration()
    {
        if (m_registered) {
            CoRevokeMallocSpy();
        }
    }
    bool Registered() const noexcept { return m_registered; }

private:
    bool m_registered;
};
