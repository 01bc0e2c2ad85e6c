/*
 * Keeps at most one registry key open at a time below the chosen root and turns the backend's
 * codes into RegistryError throws for reads, writes and creates, while opens, deletes and
 * ValueExists report a flag. OpenKey and SetRoot close any earlier key first, and keyPath_
 * remembers the open key's path so that the sub-key calls can name keys below it. Integers travel
 * as four bytes copied as stored, and strings are written with a terminating zero and cut at their
 * first zero on read.
 */
#include "platform/registry.h"

#include <cstring>

namespace rs {

void Registry::SetRoot(RegRoot root) {
    CloseKey();
    root_ = root;
}

bool Registry::OpenKey(const std::string& path, bool create) {
    // Closing first means a failed open leaves no key open and keyPath_ empty.
    CloseKey();
    RegKey key = kNoKey;
    if (system_.RegOpen(root_, path, create, key) != kErrSuccess) return false;
    key_ = key;
    keyPath_ = path;
    return true;
}

void Registry::CloseKey() {
    if (key_ != kNoKey) {
        system_.RegClose(key_);
        key_ = kNoKey;
    }
    keyPath_.clear();
}

std::string Registry::Read(const std::string& name, std::uint32_t wantedType,
                           std::uint32_t otherType) {
    if (key_ == kNoKey) throw RegistryError("Failed to get data for '" + name + "'");
    std::uint32_t type = 0;
    std::string data;
    if (system_.RegQuery(key_, name, type, data) != kErrSuccess)
        throw RegistryError("Failed to get data for '" + name + "'");
    // An otherType of 0 accepts only wantedType; ReadString passes both string types so either
    // kind reads.
    if (type != wantedType && (otherType == 0 || type != otherType))
        throw RegistryError("Invalid data type for '" + name + "'");
    return data;
}

std::int32_t Registry::ReadInteger(const std::string& name) {
    const std::string data = Read(name, kRegDword);
    // A DWORD whose data is not exactly four bytes is rejected rather than partly copied.
    if (data.size() != 4) throw RegistryError("Invalid data type for '" + name + "'");
    std::int32_t value = 0;
    // The bytes are copied as stored, least significant first, so on Windows the data 01 00 00 00
    // reads as 1.
    std::memcpy(&value, data.data(), 4);
    return value;
}

bool Registry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

std::optional<bool> Registry::TryReadBool(const std::string& name) {
    std::uint32_t type = 0;
    std::string data;
    // Every failure that would make ReadBool throw gives nullopt here instead.
    if (key_ == kNoKey || system_.RegQuery(key_, name, type, data) != kErrSuccess ||
        type != kRegDword || data.size() != 4)
        return std::nullopt;
    std::int32_t value = 0;
    std::memcpy(&value, data.data(), 4);
    return value != 0;
}

std::string Registry::ReadString(const std::string& name) {
    std::string data = Read(name, kRegSz, kRegExpandSz);
    // The stored string carries its terminating zero; the value ends there.
    const auto zero = data.find('\0');
    // For example, "abc\0" becomes "abc"; data with no zero is returned whole.
    if (zero != std::string::npos) data.resize(zero);
    return data;
}

bool Registry::ValueExists(const std::string& name) {
    if (key_ == kNoKey) return false;
    std::uint32_t type = 0;
    std::string data;
    return system_.RegQuery(key_, name, type, data) == kErrSuccess;
}

void Registry::Write(const std::string& name, std::uint32_t type, const std::string& data) {
    if (key_ == kNoKey || system_.RegSet(key_, name, type, data) != kErrSuccess)
        throw RegistryError("Failed to set data for '" + name + "'");
}

void Registry::WriteInteger(const std::string& name, std::int32_t value) {
    std::string data(4, '\0');
    std::memcpy(data.data(), &value, 4);
    Write(name, kRegDword, data);
}

void Registry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void Registry::WriteString(const std::string& name, const std::string& value) {
    // The backend expects string data to carry its terminating zero.
    Write(name, kRegSz, value + '\0');
}

void Registry::WriteExpandString(const std::string& name, const std::string& value) {
    Write(name, kRegExpandSz, value + '\0');
}

bool Registry::DeleteValue(const std::string& name) {
    return key_ != kNoKey && system_.RegRemoveValue(key_, name) == kErrSuccess;
}

// Works by path below the root, apart from the open key: the new key is closed at once and key_
// stays as it was.
void Registry::CreateKey(const std::string& path) {
    RegKey key = kNoKey;
    if (system_.RegOpen(root_, path, true, key) != kErrSuccess)
        throw RegistryError("Failed to create key " + path);
    system_.RegClose(key);
}

bool Registry::DeleteKey(const std::string& path) {
    // The path is taken from the root, not from the open key, and the key's sub-keys go with it.
    return system_.RegRemoveTree(root_, path) == kErrSuccess;
}

void Registry::CreateSubKey(const std::string& name) {
    if (key_ == kNoKey) throw RegistryError("Failed to create key " + name);
    RegKey key = kNoKey;
    // With "Software\X" open, the name "Y" makes "Software\X\Y" below the same root.
    if (system_.RegOpen(root_, keyPath_ + "\\" + name, true, key) != kErrSuccess)
        throw RegistryError("Failed to create key " + name);
    system_.RegClose(key);
}

bool Registry::DeleteSubKey(const std::string& name) {
    return key_ != kNoKey && DeleteKey(keyPath_ + "\\" + name);
}

} // namespace rs
