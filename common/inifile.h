#pragma once

#include <QList>
#include <QPair>
#include <QString>

// A small ini reader/writer that keeps sections, key order and values verbatim (values may hold
// ";", "\" and "="). Section and key lookup ignores ASCII case, as Windows ini files do.
class IniFile
{
public:
    bool load(const QString &path); // false when the file cannot be read (the object stays empty)
    // Writes the file; private files (connection strings with passwords) get mode 0600.
    bool save(const QString &path, bool privateFile = false) const;

    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
    bool hasKey(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    void eraseSection(const QString &section);
    QStringList keys(const QString &section) const;

private:
    struct Section
    {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    QList<Section> m_sections;
};
