#pragma once

#include "designdocument.h"
#include "renderedreport.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QToolBar;

namespace Designer {

class PageView;
class PropertyTable;

// The designer: the tree of pages, bands and objects, the page view and the property table of
// the selection, with the commands to add and delete bands and objects, preview and save.
class DesignerWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit DesignerWindow(const QStringList &datasets, QWidget *parent = nullptr);

    // Opens a template; a file that does not exist gives an empty report without a message.
    // False with a message for a file that cannot be read as a template (the report is then
    // empty too).
    bool openTemplate(const QString &path, QString *error);

    DesignDocument *document() const { return m_document; }
    PageView *pageView() const { return m_view; }
    PropertyTable *propertyTable() const { return m_properties; }
    QTreeWidget *tree() const { return m_tree; }
    const QStringList &datasets() const { return m_datasets; }

    void select(const DesignRef &ref);
    DesignRef addBand(Report::ReportBand::Kind kind);
    DesignRef addObject(Report::ReportObject::Kind kind);
    void deleteSelection();

    // Edits over the selected objects.
    enum class Align { Left, Right, Top, Bottom, CenterH, CenterV };
    enum class Size { Width, Height, Both };
    void copySelection();
    void cutSelection();
    void paste();
    // Lines the selected objects up with the current one, or gives them its size.
    void alignSelection(Align align);
    void sizeSelection(Size size);
    // The report as the preview shows it: every offered dataset known by name, without rows.
    bool renderPreview(Report::RenderedReport *out, QString *error) const;

public slots:
    bool save();
    bool saveAs();
    void preview();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Sets each selected object's place from its own and the current object's, in one step;
    // does nothing unless two or more objects are selected and one of them is current.
    void reshapeSelection(const std::function<void(QRectF *rect, const QRectF &current)> &change);
    QStringList m_datasets;
    DesignDocument *m_document;
    PageView *m_view;
    PropertyTable *m_properties;
    QTreeWidget *m_tree;
    bool m_filling = false;

    void buildMenus();
    void buildEditMenu(QToolBar *tools);
    void fillTree();
    void updateTitle();
    bool saveTo(const QString &path);
    void openFile();
    QTreeWidgetItem *itemFor(const DesignRef &ref) const;
};

} // namespace Designer
