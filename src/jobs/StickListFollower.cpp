#include "jobs/StickListFollower.h"

#include "engine/DriveThread.h"
#include "engine/TDVDWriterPro2.h"
#include "jobs/BurnIsoPage.h"
#include "jobs/DriveLists.h"

#include <QTimer>

namespace {

// While a job holds the drives, the sticks are listed again this often until it has ended.
constexpr int RetryMs = 1000;

constexpr char RetryPending[] = "stickListRetryPending";

void follow(DriveLists *lists, DriveThread *drives, TDVDWriterPro2 *engine, BurnIsoPage *page)
{
    // The registry is the drive thread's: the sticks are listed again there.
    drives->ask(
        lists, [engine] { return engine->RefreshSticks(); },
        [lists, drives, engine, page](std::optional<bool> refreshed) {
            if (!refreshed.value_or(false)) {
                if (lists->property(RetryPending).toBool())
                    return; // one retry at a time, however many plugs came meanwhile
                lists->setProperty(RetryPending, true);
                QTimer::singleShot(RetryMs, lists, [lists, drives, engine, page] {
                    lists->setProperty(RetryPending, false);
                    follow(lists, drives, engine, page);
                });
                return;
            }
            const QString shown = page->recorderText();
            lists->FillDriveList(DriveLists::WritersOnly, [lists, page, shown](bool answered) {
                if (!answered)
                    return;
                page->keepRecorder(shown);
                lists->CboCDRWListClick();
            });
        });
}

} // namespace

void FollowStickPlugging(DriveLists *lists, DriveThread *drives, TDVDWriterPro2 *engine, BurnIsoPage &page)
{
    QObject::connect(engine, &TDVDWriterPro2::OnDriveListChanged, lists,
                     [lists, drives, engine, page = &page] { follow(lists, drives, engine, page); });
}
