#pragma once

#include "UpdateInfo.h"

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
class WebInputStream;
}

namespace corvane::updater
{

// Asks the update server for a newer version and, on request, downloads the installer
// and opens it. All network and file work runs on the worker thread; results reach the
// listeners on the message thread.
class CorvaneUpdateChecker : public juce::Thread
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Called synchronously inside checkForUpdatesAsync when the check is accepted.
        virtual void updateCheckStarted() {}
        virtual void updateCheckFinished(const UpdateInfo& info) = 0;
        // Only when the manifest gave a size; fractions above 1 are passed on as they are.
        virtual void updateDownloadProgress(float fraction) { juce::ignoreUnused(fraction); }
        // Once at the end of every download job, after its last progress call.
        virtual void updateDownloadFinished(bool success, const juce::String& message)
        {
            juce::ignoreUnused(success, message);
        }
    };

    // Where the checker talks to and where it puts the installer.
    struct Options
    {
        juce::String baseAddress;    // https origin of the update server, no trailing slash
        juce::File downloadFolder;   // private to the user; created with mode 0700 when missing
        // Hands the complete installer to the system; true when it was started.
        std::function<bool(const juce::File&)> openInstaller;
        // Lets tests serve plain http from 127.0.0.1. The program never sets it.
        bool allowPlainHttpOnLoopback = false;
        // A check ends within 30 s whatever the server does: the network library notices
        // a cancelled transfer within about a second.
        int checkDeadlineMs = 29000;
        // A download may take this long plus what its expected size needs at the slowest
        // rate we are prepared to wait for.
        int downloadDeadlineMs = 30000;
        int slowestDownloadBytesPerSecond = 64 * 1024;
    };

    // The program's options: the configured https server, ~/.cache/<company>/<product>/Updates
    // and xdg-open.
    static Options defaultOptions();

    static CorvaneUpdateChecker& getInstance();

    // Tests build their own checker against a loopback server; the program uses getInstance().
    explicit CorvaneUpdateChecker(Options options);
    ~CorvaneUpdateChecker() override;

    void addUpdateListener(Listener* listener);
    void removeUpdateListener(Listener* listener);

    // Both return false when the request was dropped (the worker is busy, or there is
    // nothing to download), so a caller can re-enable whatever it disabled.
    bool checkForUpdatesAsync(bool userInitiated);
    bool downloadAndInstallAsync();

    // Safe for any String, including one that holds invalid UTF-8.
    static bool isNewerVersion(const juce::String& candidate, const juce::String& reference);

    // The record of the last finished check.
    UpdateInfo getLastInfo() const;

    void run() override;

private:
    struct Shared;
    struct Connection;
    class Deadline;

    void performCheck();
    void performDownload();
    Connection openFollowingRedirects(juce::String address, const juce::String& headers, int timeoutMs,
                                      const Deadline& deadline);
    void finishDownload(bool success, const juce::String& message);

    const Options options;
    std::atomic<int> mode { 0 }; // 0 idle, 1 check, 2 download
    UpdateInfo lastInfo;
    // The lock, the listener list and the stream being read live in a block that posted
    // callbacks share, so a callback that runs after the checker is gone calls nobody.
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE(CorvaneUpdateChecker)
    JUCE_DECLARE_NON_MOVEABLE(CorvaneUpdateChecker)
};

// Starts program with the file as its only argument and waits up to waitMs for its exit
// status. True when it exits with 0, or is still running at the bound (some desktops keep
// the opener open along with the installer); false when it cannot start or exits otherwise.
// A stop request to the calling juce::Thread ends the wait early.
bool runOpener(const juce::String& program, const juce::File& file, int waitMs);

} // namespace corvane::updater
