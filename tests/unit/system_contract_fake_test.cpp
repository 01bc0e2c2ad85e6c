// The System contract against the in-memory machine, laid out as the Wine
// test prefix, set up and checked through the fake's own inspectors.
#include "contract/system_contract.h"

#include "fake_system.h"

namespace rs::contract {
namespace {

// FakeMachine adapts test::FakeSystem to the Machine interface that the SystemContract suite
// drives. Setup calls go straight into the fake's adders, and the inspectors read results back
// through the fake's own queries.
class FakeMachine final : public Machine {
public:
    // Before any test runs, a removable drive, a CD-ROM drive, a fixed drive, the fake's windows
    // folder and kWork already exist.
    FakeMachine() {
        fake_.AddDrive('e', kDriveRemovable);
        fake_.AddDrive('f', kDriveCdRom);
        fake_.AddDrive('g', kDriveFixed);
        fake_.AddFolder(fake_.windowsFolder);
        fake_.AddFolder(kWork);
    }

    System& system() override { return fake_; }
    bool Ready() override { return true; }
    void MakeFile(const Path& path, const std::string& contents, std::uint32_t attributes) override {
        fake_.AddFile(path, contents, attributes);
    }
    void MakeFolder(const Path& path) override { fake_.AddFolder(path); }
    void SetAttributesOf(const Path& path, std::uint32_t attributes) override {
        // Attributes change by adding the path again. A folder is re-added with the new
        // attributes, and a file is re-added with its current contents so those carry over.
        if (fake_.IsFolder(path))
            fake_.AddFolder(path, attributes);
        else
            fake_.AddFile(path, fake_.Contents(path), attributes);
    }
    std::uint32_t AttributesOf(const Path& path) override { return fake_.AttributesOf(path); }
    std::string ContentsOf(const Path& path) override {
        // Both folders and absent paths give the marker text "(missing)", so Contents is only read
        // for an existing file.
        return fake_.Exists(path) && !fake_.IsFolder(path) ? fake_.Contents(path) : "(missing)";
    }
    std::vector<std::string> NamesIn(const Path& folder) override {
        std::vector<std::string> names;
        for (const std::string& path : fake_.Tree(folder)) {
            // Each Tree entry is cut after the folder and one separator. Any backslash left marks
            // a deeper descendant, so only direct children are kept: for folder "c:\w", "c:\w\a"
            // gives "a", while "c:\w\a\b" gives "a\b" and is skipped.
            const std::string name = path.substr(folder.size() + 1);
            if (name.find('\\') == std::string::npos) names.push_back(name);
        }
        // Sorting makes the result independent of the order the fake lists entries in.
        std::sort(names.begin(), names.end());
        return names;
    }
    void SetCurrentFolder(const Path& folder) override { fake_.SetCurrentDir(folder); }
    // Keys are only looked up under the current-user root.
    bool RegKeyExists(const std::string& path) override { return fake_.RegKeyExists(RegRoot::CurrentUser, path); }
    void SetEnvironmentOf(const std::string& name, const std::string& value) override {
        fake_.SetEnvironment(name, value);
    }

private:
    test::FakeSystem fake_;
};

std::unique_ptr<Machine> MakeFakeMachine() { return std::make_unique<FakeMachine>(); }

// Registers this factory with the parameterized SystemContract suite under the prefix Fake.
INSTANTIATE_TEST_SUITE_P(Fake, SystemContract, ::testing::Values(&MakeFakeMachine));

} // namespace
} // namespace rs::contract
