/*
 * Turns picked items into image additions under one destination folder and hands each one to the
 * engine as a file or a folder.
 */
#include "core/PickedItem.h"

#include "engine/TDVDWriterPro2.h"

QList<ImageAddition> AdditionsOf(const QList<PickedItem> &items, const QString &destFolder)
{
    const QString prefix = destFolder == QStringLiteral("\\") ? QString() : destFolder;
    QList<ImageAddition> additions;
    additions.reserve(items.size());
    for (const PickedItem &item : items) {
        const QString dest = prefix + QLatin1Char('\\') + TDVDWriterPro2::ImageName(item.name);
        additions.append({dest, item.folder ? item.path + QStringLiteral("/*.*") : item.path, item.folder});
    }
    return additions;
}

// Chooses the engine call by the addition's folder flag.
void AddToImage(TDVDWriterPro2 &engine, const ImageAddition &addition,
                const TDVDWriterPro2::ItemReport &report)
{
    if (addition.folder)
        engine.AddFolder(addition.destPath, addition.source, report);
    else
        engine.AddFile(addition.destPath, addition.source, report);
}
