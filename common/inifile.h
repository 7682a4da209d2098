#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace Common {

// A small ini reader/writer that keeps sections, key order and values verbatim (values may hold
// ";", "\" and "="). Section and key lookup ignores ASCII case, as Windows ini files do.
// Blanks around keys and values are not part of them; comment lines (";" first) and other lines
// without "=" are kept in place when the file is saved again. The first of two equal keys counts.
// Files are read as UTF-8 when they are valid UTF-8, otherwise as GB18030; they are written as
// UTF-8.
class IniFile
{
public:
    bool load(const QString &path); // false when the file cannot be read (the object stays empty)
    // load() of a file that must be a settings file: false with the reason (naming the file) when
    // it exists but cannot be read (a folder, no permission) or is not ini text (bytes no text
    // has, a line that is neither a section, a key with its value nor a comment) or holds no
    // setting at all (empty, or only blanks and comments). A missing file is no error: the object
    // stays empty.
    bool loadSettings(const QString &path, QString *problem);
    // One warning line, naming the file at path and the key, for each key that the program does
    // not read: a key of section that known does not hold, or any key of another section.
    QStringList
    unknownKeyWarnings(const QString &path, const QString &section, const QStringList &known) const;
    // Writes the file; private files (connection strings with passwords) get mode 0600.
    bool save(const QString &path, bool privateFile = false) const;

    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
    bool hasKey(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    void eraseSection(const QString &section);
    QStringList keys(const QString &section) const;
    QStringList sections() const;

    // Reads text in the file format (used by load).
    void parse(const QString &text);
    QString toText() const;

private:
    struct Entry
    {
        QString key; // empty for a kept line (comment or other text)
        QString value;
        QString line; // a kept line as it was
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
    };

    const Section *findSection(const QString &name) const;
    const Entry *findEntry(const QString &section, const QString &key) const;
    Entry *findEntry(const QString &section, const QString &key)
    {
        return const_cast<Entry *>(std::as_const(*this).findEntry(section, key));
    }

    QList<Section> m_sections;
};

} // namespace Common
