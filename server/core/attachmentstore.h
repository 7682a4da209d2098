#pragma once

#include <QByteArray>
#include <QString>

namespace Server {

// The attachment folder: files sent and fetched by relative names of plain components (no "..",
// no absolute path, no drive, no NUL). The real path of every file read or written lies under
// the folder's real path: links inside the folder are followed only where they stay inside it.
//
// A file is written under a temporary name beside its place (a name that begins with ".~",
// which no attachment name may), flushed to the disk and then renamed into place, so a reader
// finds the whole file or none, and a server that dies while writing leaves only the temporary
// file. The writer holds a lock on it, so removeLeftovers() takes only those of dead writers.
class AttachmentStore
{
public:
    explicit AttachmentStore(const QString &folder);

    // The file's path below the folder; empty for a name that is not safe.
    QString pathOf(const QString &name) const;
    // Creates the missing folders and writes a new file; false when the file exists, the name is
    // not safe, the place lies outside the folder, or writing fails.
    bool store(const QString &name, const QByteArray &data) const;
    // The bytes of an existing file inside the folder; data is left alone on false.
    bool fetch(const QString &name, QByteArray &data) const;
    // Removes the temporary files that no writer holds any more, in the whole folder; answers
    // how many. Run at every start of the programs that write attachments.
    int removeLeftovers() const;

    static bool isTemporaryName(const QString &fileName);

private:
    // Whether the real path of an existing file or folder lies in the folder (or is the folder).
    bool inside(const QString &existingPath) const;
    bool openedInside(int descriptor) const;

    QString m_folder; // ends with "/"
};

} // namespace Server
