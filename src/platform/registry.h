// The registry accessor the logic uses, written once on the backend of
// `System` so that its error rules hold alike natively and on Windows.
//
// Rules (those of the toolkit registry class the program's behaviour was
// designed against):
//  - OpenKey(path, create) opens a key below the root; with create set a
//    missing key is made. It returns false on failure, never throws. A key
//    opened earlier is closed first.
//  - ReadBool / ReadInteger / ReadString throw RegistryError for a missing
//    value, a value of the wrong type, or no key open. TryReadBool gives
//    nothing in those cases instead, for the reads whose failure only
//    leaves an option as it was (a first start has no value at all, and
//    nothing needs to be thrown for that).
//  - WriteBool / WriteInteger / WriteString create or replace the value;
//    they throw RegistryError "Failed to set data for '<name>'" when no key
//    is open or the write fails.
//  - CreateKey throws "Failed to create key <name>".
//  - DeleteValue and DeleteKey return a flag.
//  - CreateSubKey and DeleteSubKey name a key below the open one, as the
//    toolkit's relative key names do; with no key open the delete does
//    nothing and the create throws, so nothing is ever made at the root by
//    accident.
//  - SetRoot changes the root for what follows and closes the open key.
// The destructor closes the open key.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/system.h"

namespace rs {

class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Registry {
public:
    Registry(System& system, RegRoot root) : system_(system), root_(root) {}
    ~Registry() { CloseKey(); }
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    void SetRoot(RegRoot root);
    bool OpenKey(const std::string& path, bool create);
    void CloseKey();
    bool HasOpenKey() const { return key_ != kNoKey; }

    bool ReadBool(const std::string& name);
    std::optional<bool> TryReadBool(const std::string& name);
    std::int32_t ReadInteger(const std::string& name);
    std::string ReadString(const std::string& name);
    bool ValueExists(const std::string& name);

    void WriteBool(const std::string& name, bool value);
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);

    bool DeleteValue(const std::string& name);
    void CreateKey(const std::string& path);
    bool DeleteKey(const std::string& path);
    void CreateSubKey(const std::string& name);
    bool DeleteSubKey(const std::string& name);

private:
    void Write(const std::string& name, std::uint32_t type, const std::string& data);
    std::string Read(const std::string& name, std::uint32_t wantedType,
                     std::uint32_t otherType = 0);

    System& system_;
    RegRoot root_;
    RegKey key_ = kNoKey;
    std::string keyPath_; // the open key's path below the root
};

} // namespace rs
