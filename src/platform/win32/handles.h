// Move-only owners of Win32 handles, from one template whose traits give the
// invalid value and the close function. Copyable wrappers close twice, so
// there are none.
#pragma once

#include <windows.h>

#include <utility>

namespace rs::win32 {

// Move-only owner of one Win32 handle, built from a traits struct that gives the handle type, its
// invalid value and the function that closes it. The destructor, reset and move-assignment close a
// valid held value through Traits::Close. A move leaves the source holding the invalid value, so
// only one owner ever closes a handle. File and find handles count INVALID_HANDLE_VALUE as
// invalid, the others null.
template <typename Traits>
class Owned {
public:
    using Value = typename Traits::Value;
    Owned() = default;
    explicit Owned(Value value) : value_(value) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, Traits::Invalid())) {}
    Owned& operator=(Owned&& other) noexcept {
        // Without this check a self-move would close the handle in reset and then keep the closed
        // value.
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, Traits::Invalid());
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Value get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::Invalid(); }
    // The caller now owns the value and must close it; this owner closes nothing afterwards.
    Value release() { return std::exchange(value_, Traits::Invalid()); }
    void reset(Value value = Traits::Invalid()) {
        // The old value is closed before the new one is stored; called with no argument, the owner
        // is left empty.
        if (value_ != Traits::Invalid()) Traits::Close(value_);
        value_ = value;
    }

private:
    Value value_ = Traits::Invalid();
};

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so its result must go into
// UniqueFile; in UniqueKernel a failed open would test true and be closed.
struct FileTraits {
    using Value = HANDLE;
    static Value Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Value v) { ::CloseHandle(v); }
};
// Search handles from FindFirstFileExW are ended with FindClose, not CloseHandle.
struct FindTraits {
    using Value = HANDLE;
    static Value Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Value v) { ::FindClose(v); }
};
struct KernelTraits { // mutexes, processes: null when invalid
    using Value = HANDLE;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::CloseHandle(v); }
};
struct KeyTraits {
    using Value = HKEY;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::RegCloseKey(v); }
};
struct MenuTraits {
    using Value = HMENU;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::DestroyMenu(v); }
};
struct GdiTraits {
    using Value = HGDIOBJ;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::DeleteObject(v); }
};

using UniqueFile = Owned<FileTraits>;
using UniqueFind = Owned<FindTraits>;
using UniqueKernel = Owned<KernelTraits>;
using UniqueKey = Owned<KeyTraits>;
using UniqueMenu = Owned<MenuTraits>;
using UniqueGdi = Owned<GdiTraits>;

} // namespace rs::win32
