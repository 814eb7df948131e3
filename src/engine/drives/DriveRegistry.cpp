/*
 * Builds and keeps the process-wide drive list: the layer's scanned drives first, then the virtual
 * drives named in KESTRANE_VIRTUAL_DRIVES, then USB sticks and SD cards, with the entry at index i
 * taking the letter 'D' + i. initialize() starts the layer once and rescans unless a job runs,
 * while refreshSticks() rebuilds only the trailing stick entries so earlier letters stay put.
 * Steps that may make a library queue messages end with pumpMessages(), which hands them to the
 * registered collectors or logs them. The first instance() call registers shutdown() as the hook
 * run before burn finish, so drive objects are gone before the library shuts down.
 */
#include "engine/drives/DriveRegistry.h"

#include "engine/Libraries.h"
#include "engine/drives/LibburnDriveLayer.h"
#include "engine/drives/StickDrive.h"
#include "engine/drives/StickEntries.h"
#include "engine/drives/VirtualDrives.h"
#include "engine/shared/IsoMessages.h"
#include "engine/shared/LibraryMessages.h"

#include <algorithm>

namespace Drives {

namespace {

// D through Z is 26 letters, which caps the list at 26 entries.
constexpr char FirstLetter = 'D';
constexpr char LastLetter = 'Z';

// The place of a virtual drive that was left out: it keeps its letter and can be neither opened nor
// written, so that no command meant for it reaches another file.
class LeftOutDrive final : public Drive
{
public:
    // Every call fails or does nothing, so acquire() and refreshMedium() on such an entry return
    // false.
    bool acquire() override { return false; }
    bool isAcquired() const override { return false; }
    void release(bool) override { }
    MediumInfo medium() override { return {}; }
    bool startWrite(const WriteRequest &) override { return false; }
    bool startErase(bool) override { return false; }
    Progress progress() override { return {}; }
    JobOutcome outcome() override { return {}; }
    void cancel() override { }
};

} // namespace

DriveRegistry &DriveRegistry::instance()
{
    static DriveRegistry registry;
    // The static initializer runs once, so the hook is registered on the first call only.
    static const bool hooked = [] {
        EngineLibraries::setBeforeBurnFinish([] { DriveRegistry::instance().shutdown(); });
        return true;
    }();
    (void)hooked;
    return registry;
}

DriveRegistry::~DriveRegistry()
{
    // Static objects may be destroyed before the exit hook runs: the hook must not find this one.
    EngineLibraries::setBeforeBurnFinish(nullptr);
    shutdown();
}

// releaseAll() runs while the old layer is still set, so its pending messages are drained before
// it goes; clearing m_started makes the next initialize() call start() on the new layer.
void DriveRegistry::setLayer(std::unique_ptr<DriveLayer> layer)
{
    releaseAll();
    m_layer = std::move(layer);
    m_started = false;
}

bool DriveRegistry::initialize()
{
    if (!m_layer)
        m_layer = std::make_unique<LibburnDriveLayer>();
    if (!m_started) {
        // m_started stays false on failure, so every later initialize() tries start() again.
        m_started = m_layer->start();
        if (!m_started)
            return false;
        if (EngineLibraries::ensureIsoInit())
            DiscLibraries::queueIsoMessages();
    }
    // A rescan would pull the drive from under a running job: keep the list until the job ends.
    if (anyBusy())
        return true;
    // Destroying the entries destroys their drive objects; the generation bump marks every index
    // handed out before as stale.
    releaseAll();
    ++m_generation;

    std::vector<DriveDescription> found = m_layer->scan();
    const VirtualDriveList virtualDrives =
        parseVirtualDrives(QString::fromLocal8Bit(qgetenv("KESTRANE_VIRTUAL_DRIVES")));
    for (const QString &problem : virtualDrives.problems)
        DiscLibraries::logLine(QStringLiteral("KESTRANE_VIRTUAL_DRIVES: left out %1").arg(problem));

    for (const DriveDescription &description : found) {
        auto entry = std::make_unique<Entry>();
        entry->description = description;
        m_entries.push_back(std::move(entry));
    }
    for (const VirtualDrive &drive : virtualDrives.drives) {
        auto entry = std::make_unique<Entry>();
        entry->description.vendor = QStringLiteral("Kestrane");
        entry->description.product = QStringLiteral("Virtual Recorder");
        entry->isVirtual = true;
        // A virtual drive with a problem still gets an entry, but with empty address and
        // devicePath, so it keeps its place in the letter order.
        entry->leftOut = drive.problem;
        if (drive.problem.isEmpty()) {
            entry->description.address = QStringLiteral("stdio:") + drive.path;
            entry->description.devicePath = drive.path;
            entry->description.writer = true;
            entry->virtualPath = drive.path;
            entry->virtualSize = drive.size;
        }
        m_entries.push_back(std::move(entry));
    }
    // USB sticks and SD cards follow, with the next letters.
    for (const DriveDescription &description : scanSticks()) {
        auto entry = std::make_unique<Entry>();
        entry->description = description;
        m_entries.push_back(std::move(entry));
    }
    const int lettersAvailable = LastLetter - FirstLetter + 1;
    // Sticks come last, so they are cut first: 22 drives plus 6 sticks make 28 entries, trimmed to
    // 26 by dropping the last 2 sticks.
    if (int(m_entries.size()) > lettersAvailable) {
        DiscLibraries::logLine(QStringLiteral("%1 drives found; only the first %2 get a drive letter")
                                   .arg(m_entries.size())
                                   .arg(lettersAvailable));
        m_entries.resize(size_t(lettersAvailable));
    }

    DriveLetters::clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry &entry = *m_entries[i];
        // A left-out entry takes a letter position, but that letter is never bound to a path.
        if (!entry.leftOut.isEmpty()) {
            entry.drive = std::make_unique<LeftOutDrive>();
            continue;
        }
        entry.drive = isStickAddress(entry.description.address) ? stickDrive(entry.description)
                                                                : m_layer->drive(entry.description);
        DriveLetters::bind(QChar(FirstLetter + int(i)), entry.description.devicePath);
    }
    pumpMessages();
    return true;
}

bool DriveRegistry::refreshSticks()
{
    // Before the first initialize() there is no list to refresh, which counts as success.
    if (!m_started)
        return true; // nothing listed yet: the first initialize() finds them
    if (anyBusy())
        return false;
    // Sticks are the last entries: the drives before them keep their letters.
    while (!m_entries.empty() && isStickAddress(m_entries.back()->description.address))
        m_entries.pop_back();
    ++m_generation;
    const size_t lettersAvailable = size_t(LastLetter - FirstLetter + 1);
    for (const DriveDescription &description : scanSticks(true)) {
        // Sticks beyond the 26th entry are silently skipped here, without the log line
        // initialize() writes.
        if (m_entries.size() >= lettersAvailable)
            break;
        auto entry = std::make_unique<Entry>();
        entry->description = description;
        entry->drive = stickDrive(description);
        m_entries.push_back(std::move(entry));
    }
    DriveLetters::clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        DriveLetters::bind(QChar(FirstLetter + int(i)), m_entries[i]->description.devicePath);
    pumpMessages();
    return true;
}

DriveRegistry::Entry *DriveRegistry::entry(int index)
{
    // Out-of-range indexes, including a stale one after a rebuild shrank the list, give nullptr.
    if (index < 0 || index >= int(m_entries.size()))
        return nullptr;
    return m_entries[size_t(index)].get();
}

int DriveRegistry::defaultWriter() const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->description.writer)
            return int(i);
    }
    return -1;
}

bool DriveRegistry::anyBusy() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const auto &e) { return e->busy; });
}

bool DriveRegistry::refreshMedium(Entry &entry)
{
    // A busy drive is not asked; lastMedium keeps the state from before its job and the call still
    // reports success.
    if (entry.busy)
        return true;
    if (!acquire(entry))
        return false;
    // Only reached once the drive is held; a failed acquire leaves lastMedium as it was.
    entry.lastMedium = entry.drive->medium();
    pumpMessages();
    return true;
}

bool DriveRegistry::acquire(Entry &entry)
{
    // An entry with no drive object counts as not held.
    const bool held = entry.drive && entry.drive->acquire();
    pumpMessages();
    return held;
}

void DriveRegistry::pumpMessages()
{
    // Before start() or after shutdown() nothing is drained; messages stay in their queues.
    if (!m_layer || !m_started)
        return;
    std::vector<LibraryMessage> messages = m_layer->takeMessages();
    for (LibraryMessage &message : DiscLibraries::takeIsoMessages())
        messages.push_back(std::move(message));
    for (LibraryMessage &message : takeStickMessages())
        messages.push_back(std::move(message));
    for (LibraryMessage &message : messages) {
        // With no collectors, non-debug messages are logged and debug ones dropped; with
        // collectors, every message, debug included, is copied to each collector.
        if (m_collectors.empty()) {
            if (!DiscLibraries::isDebug(message))
                DiscLibraries::logMessage(message);
            continue;
        }
        for (std::vector<LibraryMessage> *collector : m_collectors)
            collector->push_back(message);
    }
}

void DriveRegistry::addCollector(std::vector<LibraryMessage> *messages)
{
    // The vector must outlive its registration; removeCollector() drops every copy of the pointer.
    m_collectors.push_back(messages);
}

void DriveRegistry::removeCollector(std::vector<LibraryMessage> *messages)
{
    std::erase(m_collectors, messages);
}

void DriveRegistry::shutdown()
{
    // Entries go before the layer, so no drive object outlives the layer that made it.
    releaseAll();
    m_layer.reset();
    m_started = false;
}

void DriveRegistry::releaseAll()
{
    // Drive objects cancel and wait for a job still running before they let go of the drive.
    m_entries.clear();
    pumpMessages();
}

} // namespace Drives
