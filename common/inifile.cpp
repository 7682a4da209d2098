#include "inifile.h"

#include "asciitext.h"
#include "textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace Common {

namespace {

QString decodeFile(const QByteArray &bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    return TextCodec::fromAnsi(data);
}

} // namespace

bool IniFile::load(const QString &path)
{
    m_sections.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    parse(decodeFile(file.readAll()));
    return true;
}

bool IniFile::loadSettings(const QString &path, QString *problem)
{
    m_sections.clear();
    const QFileInfo about(path);
    const auto refuse = [&](const QString &reason) {
        *problem = QStringLiteral("设置文件 %1 %2").arg(about.absoluteFilePath(), reason);
        return false;
    };
    if (!about.exists() && !about.isSymLink())
        return true;
    if (!about.isFile())
        return refuse(QStringLiteral("不是文件"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("无法读取：") + file.errorString());
    const QString text = decodeFile(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("无法读取：") + file.errorString());
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    bool anyKey = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        const bool control = std::any_of(line.cbegin(), line.cend(), [](QChar c) {
            return c.category() == QChar::Other_Control && c != u'\t';
        });
        const bool known = line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')
                           || (line.startsWith(u'[') && line.endsWith(u']'))
                           || line.indexOf(u'=') > 0;
        if (control || !known || line.contains(QChar::ReplacementCharacter))
            return refuse(QStringLiteral("无法解析：第 %1 行不是设置").arg(i + 1));
        anyKey = anyKey
                 || (line.indexOf(u'=') > 0 && !line.startsWith(u';') && !line.startsWith(u'#'));
    }
    // A file emptied by a full disk or a failed copy would otherwise start on the defaults.
    if (!anyKey)
        return refuse(QStringLiteral("为空，没有任何设置"));
    parse(text);
    return true;
}

QStringList IniFile::unknownKeyWarnings(const QString &path,
                                        const QString &section,
                                        const QStringList &known) const
{
    QStringList warnings;
    const QString file = QFileInfo(path).absoluteFilePath();
    for (const Section &each : m_sections) {
        const bool ours = each.name.compare(section, Qt::CaseInsensitive) == 0;
        for (const Entry &entry : each.entries) {
            if (entry.key.isEmpty() || entry.key.startsWith(u'#')
                || (ours && known.contains(entry.key, Qt::CaseInsensitive)))
                continue;
            const QString key
                = ours ? entry.key : QStringLiteral("[%1] %2").arg(each.name, entry.key);
            warnings.append(
                QStringLiteral("设置文件 %1 中的设置 %2 无法识别，已忽略").arg(file, key));
        }
    }
    return warnings;
}

void IniFile::parse(const QString &text)
{
    m_sections.clear();
    Section *current = nullptr;
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            m_sections.append(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            current = &m_sections.last();
            continue;
        }
        if (trimmed.isEmpty())
            continue;
        if (!current) {
            m_sections.append(Section{});
            current = &m_sections.last();
        }
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        if (trimmed.startsWith(QLatin1Char(';')) || eq <= 0) {
            current->entries.append(Entry{{}, {}, line});
            continue;
        }
        current->entries.append(
            Entry{trimmed.left(eq).trimmed(), trimmed.mid(eq + 1).trimmed(), {}});
    }
}

QString IniFile::toText() const
{
    QString out;
    for (const Section &section : m_sections) {
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        if (!section.name.isEmpty() || &section != &m_sections.first())
            out += QLatin1Char('[') + section.name + QLatin1String("]\n");
        for (const Entry &entry : section.entries) {
            if (entry.key.isEmpty())
                out += entry.line;
            else
                out += entry.key + QLatin1Char('=') + entry.value;
            out += QLatin1Char('\n');
        }
    }
    return out;
}

bool IniFile::save(const QString &path, bool privateFile) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (privateFile && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray bytes = toText().toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &section : m_sections) {
        if (AsciiText::equalsIgnoringCase(section.name, name))
            return &section;
    }
    return nullptr;
}

const IniFile::Entry *IniFile::findEntry(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s || key.isEmpty())
        return nullptr;
    for (const Entry &entry : s->entries) {
        if (!entry.key.isEmpty() && AsciiText::equalsIgnoringCase(entry.key, key))
            return &entry;
    }
    return nullptr;
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const
{
    const Entry *entry = findEntry(section, key);
    return entry ? entry->value : fallback;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return findEntry(section, key) != nullptr;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    if (Entry *entry = findEntry(section, key)) {
        entry->value = value.trimmed();
        return;
    }
    auto it = std::find_if(m_sections.begin(), m_sections.end(), [&](const Section &s) {
        return AsciiText::equalsIgnoringCase(s.name, section);
    });
    if (it == m_sections.end()) {
        m_sections.append(Section{section.trimmed(), {}});
        it = m_sections.end() - 1;
    }
    it->entries.append(Entry{key.trimmed(), value.trimmed(), {}});
}

void IniFile::eraseSection(const QString &section)
{
    m_sections.removeIf(
        [&](const Section &s) { return AsciiText::equalsIgnoringCase(s.name, section); });
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList result;
    if (const Section *s = findSection(section)) {
        for (const Entry &entry : s->entries) {
            if (!entry.key.isEmpty())
                result.append(entry.key);
        }
    }
    return result;
}

QStringList IniFile::sections() const
{
    QStringList result;
    for (const Section &section : m_sections)
        result.append(section.name);
    return result;
}

} // namespace Common
