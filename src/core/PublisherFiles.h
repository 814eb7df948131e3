#pragma once

#include "engine/Hasher.h"

#include <QString>

#include <optional>
#include <vector>

// Where publishers put the checksums and signatures of an image: the forms in use, as a table, and the
// files of those forms that lie beside a given image.
namespace PublisherFiles {

struct SumsForm
{
    // A file name; "{NAME}" stands for the image's file name, a leading "*" for any start.
    const char *pattern;
    // The algorithm the name promises; none when the lines name it (the BSD form).
    std::optional<Hasher::Algorithm> algorithm;
};

// In the order they are tried: the strongest, signed lists first, SHA-1 last.
const std::vector<SumsForm> &sumsForms();
// Endings of a detached signature beside the file it signs ("SHA256SUMS.gpg", "NAME.iso.sig").
const std::vector<const char *> &signatureEndings();

struct SumsFile
{
    QString path;
    std::optional<Hasher::Algorithm> algorithm;
    QString signaturePath; // a detached signature over it; empty when none lies beside it
};

struct Found
{
    std::vector<SumsFile> sums; // in the table's order
    QString imageSignaturePath; // a detached signature over the image itself; empty when none
};

// What lies beside `imagePath`.
Found beside(const QString &imagePath);
// The detached signature beside `signedPath`, or empty.
QString signatureBeside(const QString &signedPath);
// The algorithm a sums file's name promises, for a file the user named.
std::optional<Hasher::Algorithm> algorithmOfName(const QString &fileName);

} // namespace PublisherFiles
