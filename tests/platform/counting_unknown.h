// An IUnknown that counts AddRef and Release and is never deleted through them, so a
// test sees every reference an owner takes and gives back.
#pragma once

#include <windows.h>
#include <unknwn.h>

class CountingUnknown final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (!IsEqualIID(iid, IID_IUnknown)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        ++m_addRefs;
        return static_cast<ULONG>(++m_references);
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ++m_releases;
        return static_cast<ULONG>(--m_references);
    }

    int AddRefs() const { return m_addRefs; }
    int Releases() const { return m_releases; }
    // References beyond the one the test holds itself.
    LONG Extra() const { return m_references - 1; }

private:
    LONG m_references = 1;
    int m_addRefs = 0;
    int m_releases = 0;
};
