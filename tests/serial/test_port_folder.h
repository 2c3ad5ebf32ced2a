#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A port folder and a lock folder of the test's own: XDG_CONFIG_HOME and
// ORVELL_LOCK_FOLDER point into a fresh temporary folder for the test's
// lifetime, so neither a real user's folder nor /run/lock is ever touched.
class TestPortFolder {
  public:
    TestPortFolder();
    ~TestPortFolder();
    TestPortFolder(const TestPortFolder&) = delete;
    TestPortFolder& operator=(const TestPortFolder&) = delete;

    // The folder XDG_CONFIG_HOME points at; scratch space for the test too.
    const std::filesystem::path& root() const { return root_; }
    // .../OrvellModbusConfig/ports
    std::filesystem::path ports() const;
    // .../lock, where the ports' lock files go.
    std::filesystem::path locks() const;

    // Makes the entry COMn a link to `target` (replacing an entry there).
    void link(int number, const std::filesystem::path& target) const;
    // Makes the entry COMn a link to nothing.
    void linkToNothing(int number) const;
    // Makes the entry COMn a plain file holding `text`, as a gateway's entry is.
    void write(int number, const std::string& text) const;

  private:
    std::filesystem::path root_;
    std::optional<std::string> previousXdg_;
    std::optional<std::string> previousLocks_;
};
