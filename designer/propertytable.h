#pragma once

#include "designdocument.h"

#include <QStringList>
#include <QTableWidget>

namespace Designer {

// The editable properties of the selected page, band or object, one per row. Each edit is
// written into the template's element at once; a value that is not acceptable (a name already
// used, a number that is not one) is refused with a message and the old value is shown again.
class PropertyTable : public QTableWidget
{
    Q_OBJECT
public:
    PropertyTable(DesignDocument *document, const QStringList &datasets, QWidget *parent = nullptr);
    ~PropertyTable() override;

    void setTarget(const DesignRef &ref);
    DesignRef target() const { return m_target; }
    const QStringList &datasets() const { return m_datasets; }

signals:
    void message(const QString &text);

private:
    enum Type { Text, Number, Memo, Bool, Choice, Font, Color, Frame, Dataset, Paper, Picture };
    struct Property
    {
        Property(const QString &caption,
                 const QString &key,
                 Type type = Text,
                 const QStringList &values = {},
                 const QStringList &captions = {},
                 const QString &fallback = {})
            : caption(caption)
            , key(key)
            , type(type)
            , values(values)
            , captions(captions)
            , fallback(fallback)
        {}
        QString caption;
        QString key;
        Type type = Text;
        QStringList values;   // Choice: stored values
        QStringList captions; // Choice: shown texts
        QString fallback;     // shown when the attribute is absent
    };

    DesignDocument *m_document;
    QStringList m_datasets;
    DesignRef m_target;
    DesignRef m_shown; // the target whose properties the rows show
    bool m_rebuildQueued = false;

    QList<Property> propertiesOf(const DesignRef &ref) const;
    void rebuild();
    void queueRebuild();
    QWidget *editorFor(const Property &p);
    void commit(const QString &key, const QString &value);
    void commitName(const QString &value);
    void commitNumber(const QString &key, const QString &value);
    void commitPaper(int index);
    void choosePicture();
};

} // namespace Designer
