/*
 * Finds the checksum lists and detached signatures that lie beside an image by trying the
 * file-name patterns of one table in order. The same table tells which hash algorithm a sums file
 * the user named promises.
 */
#include "core/PublisherFiles.h"

#include <QDir>
#include <QFileInfo>

namespace PublisherFiles {

namespace {

constexpr auto Sha1 = Hasher::Algorithm::Sha1;
constexpr auto Sha256 = Hasher::Algorithm::Sha256;
constexpr auto Sha512 = Hasher::Algorithm::Sha512;

// Only "{NAME}" is replaced; a "*" stays for QDir to match.
QString expanded(const char *pattern, const QString &imageName)
{
    QString name = QString::fromLatin1(pattern);
    name.replace(QLatin1String("{NAME}"), imageName);
    return name;
}

// Readable regular files only: folders and unreadable files count as absent.
bool isFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

} // namespace

const std::vector<SumsForm> &sumsForms()
{
    // The order is the search order: beside reports matches in it, and algorithmOfName returns the
    // first match. The "*-CHECKSUM" form has no algorithm.
    static const std::vector<SumsForm> table {
        {"SHA512SUMS", Sha512},       {"SHA256SUMS", Sha256},        {"*-CHECKSUM", std::nullopt},
        {"sha512sums.txt", Sha512},   {"sha256sums.txt", Sha256},    {"SHA256SUMS.txt", Sha256},
        {"{NAME}.sha512", Sha512},    {"{NAME}.sha512sum", Sha512},  {"{NAME}.sha256", Sha256},
        {"{NAME}.sha256sum", Sha256}, {"{NAME}.sha256.txt", Sha256}, {"SHA1SUMS", Sha1},
    };
    return table;
}

const std::vector<const char *> &signatureEndings()
{
    static const std::vector<const char *> endings {".gpg", ".sign", ".asc", ".sig"};
    return endings;
}

// The first ending found wins, in table order: "x.gpg" is chosen over "x.sig" when both exist.
QString signatureBeside(const QString &signedPath)
{
    for (const char *ending : signatureEndings()) {
        const QString path = signedPath + QLatin1String(ending);
        if (isFile(path))
            return path;
    }
    return {};
}

std::optional<Hasher::Algorithm> algorithmOfName(const QString &fileName)
{
    for (const SumsForm &form : sumsForms()) {
        const QString pattern = QString::fromLatin1(form.pattern);
        // "{NAME}" forms match by the suffix after those 6 characters, ignoring case:
        // "foo.iso.SHA256" matches "{NAME}.sha256".
        if (pattern.startsWith(QLatin1String("{NAME}"))) {
            if (fileName.endsWith(pattern.mid(6), Qt::CaseInsensitive))
                return form.algorithm;
        } else if (pattern.startsWith(QLatin1Char('*'))) {
            // The "*" form compares its suffix case-sensitively.
            if (fileName.endsWith(pattern.mid(1)))
                return form.algorithm;
        } else if (fileName.compare(pattern, Qt::CaseInsensitive) == 0) {
            return form.algorithm;
        }
    }
    return std::nullopt;
}

// Every form is tried. A "*" form can yield several files, taken in name order; each sums file
// gets its own neighbouring signature looked up.
Found beside(const QString &imagePath)
{
    Found found;
    const QFileInfo image(imagePath);
    const QDir folder = image.absoluteDir();
    for (const SumsForm &form : sumsForms()) {
        QStringList paths;
        const QString name = expanded(form.pattern, image.fileName());
        // After expansion, only the wildcard form starts with "*"; other names are looked up
        // directly.
        if (name.startsWith(QLatin1Char('*'))) {
            for (const QString &match : folder.entryList({name}, QDir::Files | QDir::Readable, QDir::Name))
                paths << folder.filePath(match);
        } else if (isFile(folder.filePath(name))) {
            paths << folder.filePath(name);
        }
        for (const QString &path : paths)
            found.sums.push_back({path, form.algorithm, signatureBeside(path)});
    }
    found.imageSignaturePath = signatureBeside(image.absoluteFilePath());
    return found;
}

} // namespace PublisherFiles
