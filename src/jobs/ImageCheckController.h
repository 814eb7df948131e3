#pragma once

#include "core/DownloadChecker.h"

#include <QObject>

#include <optional>

class BurnIsoPage;

// The burn page's image check: started by itself when an image is chosen, shown in the page's check
// line when the publisher's checksums or signature lie beside it. A burn never waits for it; one whose image
// was found damaged is asked about first.
class ImageCheckController final : public QObject
{
    Q_OBJECT
public:
    explicit ImageCheckController(BurnIsoPage &page, QObject *parent = nullptr);

    // Before a burn of `path`: true when it may go on. An image whose check found it damaged (a
    // mismatch, a BAD signature, a revoked key) is burnt only after a Yes; No is the default.
    bool AskBurnAnyway(const QString &path) const;
    // For the end of a write of `path` that was read back intact: a sentence when the image, unchanged
    // since, matched its publisher's signed checksum; empty otherwise.
    QString SignedMatchNote(const QString &path, bool stick) const;

private:
    void imageChosen(const QString &path);
    void checked(const DownloadCheckResult &result, const DownloadChecker::Stamp &stamp);
    // The finished check of `path`, while the file still looks as it did.
    const DownloadCheckResult *resultFor(const QString &path) const;

    BurnIsoPage &m_page;
    DownloadChecker m_checker;
    std::optional<DownloadCheckResult> m_result;
    DownloadChecker::Stamp m_stamp;
};
