#pragma once

#include "reporttemplate.h"
#include "xmltree.h"

#include <QObject>
#include <QSet>
#include <QStringList>

namespace Designer {

// Which part of the template is meant: a page, a band of it, or an object of that band. The
// numbers index ReportTemplate::pages(), ReportPage::bands and ReportBand::objects.
struct DesignRef
{
    int page = -1;
    int band = -1;
    int object = -1;

    bool isValid() const { return page >= 0; }
    bool isPage() const { return page >= 0 && band < 0; }
    bool isBand() const { return band >= 0 && object < 0; }
    bool isObject() const { return object >= 0; }
    bool operator==(const DesignRef &) const = default;
};

// The template being designed. The XML tree is what gets edited and saved, so elements and
// attributes the designer does not know stay as they were; after each change the tree is read
// again into the pages, bands and objects that the views show.
class DesignDocument : public QObject
{
    Q_OBJECT
public:
    explicit DesignDocument(QObject *parent = nullptr);

    // An empty report with one A4 page.
    void newReport();
    bool open(const QString &path, QString *error);
    // Writes the whole tree; the file is replaced only when it was written completely, and the
    // file it replaces is kept beside it with the extension .bak.
    bool save(const QString &path, QString *error);

    QString path() const { return m_path; }
    bool isModified() const { return m_modified; }
    const Report::ReportTemplate &report() const { return m_report; }
    const Report::XmlNode &tree() const { return m_root; }

    bool contains(const DesignRef &ref) const;
    const Report::XmlNode *node(const DesignRef &ref) const;
    // An attribute of the element. A key "Series.<attribute>" names that attribute of a chart's
    // first series (its element TfrxSeriesItem), which is where a chart keeps its data.
    QString attribute(const DesignRef &ref, const QString &key) const;
    bool hasAttribute(const DesignRef &ref, const QString &key) const;
    // Sets attributes of one element in one step; an empty value removes nothing, it is stored.
    void setAttributes(const DesignRef &ref, const QList<QPair<QString, QString>> &values);
    void setAttribute(const DesignRef &ref, const QString &key, const QString &value);

    // Adds a band below the last band of the page; returns it.
    DesignRef addBand(int page, Report::ReportBand::Kind kind);
    // Adds an object at the top left of the band, or further down and right where an object
    // like it already stands there; returns it.
    DesignRef addObject(const DesignRef &band, Report::ReportObject::Kind kind);
    bool remove(const DesignRef &ref);
    // Moves an object into another band of its page, as its last object; returns it there.
    DesignRef moveToBand(const DesignRef &object, int band);

    // A name not yet used by any element of the template: prefix followed by 1, 2, ...
    QString uniqueName(const QString &prefix) const;

    // Undo and redo of every change of the tree. Changes made between beginGroup() and
    // endGroup() are undone in one step (a move of several objects, a paste).
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    void undo();
    void redo();
    void beginGroup();
    void endGroup();

    // Objects as the text the clipboard carries (their elements, any template), and the
    // objects of such a text added to a band under names not yet used, moved down and right
    // while they would lie exactly on objects like them (their originals); returns them (none
    // when the text holds no objects).
    QString copyObjects(const QList<DesignRef> &objects) const;
    QList<DesignRef> pasteObjects(const QString &text, const DesignRef &band);
    // Removes several objects in one step.
    void removeObjects(const QList<DesignRef> &objects);

    static QString number(double value);

signals:
    void changed();

private:
    Report::XmlNode m_root;
    Report::ReportTemplate m_report;
    QString m_path;
    bool m_modified = false;
    Report::XmlNode m_saved;  // the tree as last opened or saved
    QByteArray m_declaration; // the XML declaration of the opened file, written back as it was
    QList<Report::XmlNode> m_undo;
    QList<Report::XmlNode> m_redo;
    int m_groupDepth = 0;
    bool m_groupSaved = false;

    // Keeps the tree as it is for undo, before a change.
    void checkpoint();
    void restore(const Report::XmlNode &tree);

    Report::XmlNode *mutableNode(const DesignRef &ref);
    QSet<QString> usedNames() const; // lower case
    void ensureDatasetListed(const QString &name);
    // How far (the same step right and down) these objects must move so that none lies exactly
    // on an object of its kind, place and size in the band (a copy on its original).
    double freeOffset(const DesignRef &band, const QList<Report::XmlNode> &objects) const;
    // A place of that size in the band that covers none of its objects, within width; below them
    // all where the band has no such room.
    QRectF freeSpot(const DesignRef &band, const QSizeF &size, double width) const;
    void arrangeBands(int page);
    void reread();
};

} // namespace Designer
