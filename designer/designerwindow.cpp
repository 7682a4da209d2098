/*
 * Joins a tree, a page view and a property table around one DesignDocument and turns menu and
 * toolbar actions into edits of it. Edits go to the document, whose changed signal rebuilds the
 * tree and the title. A choice made in the tree or the page view goes through select(), which
 * brings view, table and tree to the same reference. The commands read the selection from the
 * view. m_filling is raised while code changes the tree, so that the tree's own signal does not
 * call select() again.
 */
#include "designerwindow.h"

#include "pageview.h"
#include "propertytable.h"
#include "reportoutput.h"
#include "reportrenderer.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

using namespace Report;

namespace Designer {

namespace {

struct BandChoice
{
    ReportBand::Kind kind;
    const char *caption;
};

const BandChoice kBandChoices[] = {
    {ReportBand::ReportTitle, "报表标题"},
    {ReportBand::PageHeader, "页眉"},
    {ReportBand::Header, "表头"},
    {ReportBand::MasterData, "主数据"},
    {ReportBand::DetailData, "明细数据"},
    {ReportBand::GroupHeader, "分组页眉"},
    {ReportBand::GroupFooter, "分组页脚"},
    {ReportBand::Footer, "表尾"},
    {ReportBand::PageFooter, "页脚"},
    {ReportBand::ReportSummary, "报表汇总"},
    {ReportBand::Child, "子区域"},
};

// A kind missing from kBandChoices gives an empty string, and fillTree() then shows the band as
// "Name ()".
QString bandKindCaption(ReportBand::Kind kind)
{
    for (const BandChoice &c : kBandChoices) {
        if (c.kind == kind)
            return QString::fromUtf8(c.caption);
    }
    return {};
}

// The switch has no default, so a compiler that warns about unhandled enum values points out a
// kind added later; such a kind gets an empty caption.
QString objectKindCaption(ReportObject::Kind kind)
{
    switch (kind) {
    case ReportObject::Memo:
        return QStringLiteral("文本");
    case ReportObject::Line:
        return QStringLiteral("线条");
    case ReportObject::Shape:
        return QStringLiteral("图形");
    case ReportObject::Picture:
        return QStringLiteral("图片");
    case ReportObject::RichText:
        return QStringLiteral("RTF 文本");
    case ReportObject::Barcode:
        return QStringLiteral("条码");
    case ReportObject::Barcode2D:
        return QStringLiteral("二维码");
    case ReportObject::CheckBox:
        return QStringLiteral("复选框");
    case ReportObject::Gradient:
        return QStringLiteral("渐变");
    case ReportObject::CrossTab:
        return QStringLiteral("交叉表");
    case ReportObject::Chart:
        return QStringLiteral("图表");
    }
    return {};
}

const QString kFilter = QStringLiteral("报表模板 (*.fr3);;所有文件 (*)");

} // namespace

// Members are built in the order of their declaration: the document comes before the view and the
// table because both take it. The view, table and tree start without a parent and get one when
// they are put into the scroll area and the splitter.
DesignerWindow::DesignerWindow(const QStringList &datasets, QWidget *parent)
    : QMainWindow(parent)
    , m_datasets(datasets)
    , m_document(new DesignDocument(this))
    , m_view(new PageView(m_document))
    , m_properties(new PropertyTable(m_document, datasets))
    , m_tree(new QTreeWidget)
{
    setObjectName(QStringLiteral("layoro"));
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setWordWrap(false);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    m_properties->setObjectName(QStringLiteral("properties"));
    m_view->setObjectName(QStringLiteral("page"));

    auto *scroll = new QScrollArea;
    scroll->setWidget(m_view);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setBackgroundRole(QPalette::Dark);
    auto *splitter = new QSplitter;
    splitter->addWidget(m_tree);
    splitter->addWidget(scroll);
    splitter->addWidget(m_properties);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 830, 300});
    setCentralWidget(splitter);
    buildMenus();
    resize(1400, 900);

    // PageView connected to changed in its own constructor, and Qt calls slots in the order they
    // were connected. The view has therefore dropped references that no longer exist before
    // fillTree() asks it for the selection.
    connect(m_document, &DesignDocument::changed, this, [this] {
        fillTree();
        updateTitle();
    });
    connect(m_view, &PageView::selectionChanged, this, &DesignerWindow::select);
    // Items carry page, band and object as three integers, with -1 for a level that does not
    // apply: {0, 2, -1} is the third band of the first page. Calls caused by clear() and
    // setCurrentItem() while code changes the tree are ignored.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (m_filling || !item)
            return;
        const QList<QVariant> r = item->data(0, Qt::UserRole).toList();
        select({r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt()});
    });
    connect(m_properties, &PropertyTable::message, this, [this](const QString &text) {
        statusBar()->showMessage(text, 8000);
    });
    fillTree();
    select({0});
    updateTitle();
}

// Builds menus and toolbar together, so the order of the calls also fixes the order of the
// buttons. buildEditMenu() runs in the middle to put its buttons between those for files and those
// for inserting.
void DesignerWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    QToolBar *tools = addToolBar(QStringLiteral("工具"));
    tools->setObjectName(QStringLiteral("tools"));
    // The action made for the menu is added to the toolbar as well, so both share one shortcut and
    // one state. The generic slot parameter takes any kind of callable that addAction() accepts.
    auto add = [&](QMenu *menu, const QString &text, const QKeySequence &keys, auto slot) {
        QAction *a = menu->addAction(text, this, slot);
        a->setShortcut(keys);
        tools->addAction(a);
        return a;
    };
    add(file, QStringLiteral("打开…"), QKeySequence::Open, &DesignerWindow::openFile);
    add(file, QStringLiteral("保存"), QKeySequence::Save, &DesignerWindow::save);
    file->addAction(QStringLiteral("另存为…"), this, &DesignerWindow::saveAs)
        ->setShortcut(QKeySequence::SaveAs);
    add(file, QStringLiteral("预览"), QKeySequence(Qt::CTRL | Qt::Key_P), &DesignerWindow::preview);
    file->addSeparator();
    file->addAction(QStringLiteral("退出"), this, &QWidget::close);
    tools->addSeparator();
    buildEditMenu(tools);

    QMenu *insert = menuBar()->addMenu(QStringLiteral("插入(&I)"));
    QMenu *bands = insert->addMenu(QStringLiteral("区域"));
    for (const BandChoice &c : kBandChoices) {
        const ReportBand::Kind kind = c.kind;
        bands->addAction(QString::fromUtf8(c.caption), this, [this, kind] { addBand(kind); });
    }
    // A click on the button adds a master data band at once; the attached menu offers the whole
    // list of kinds.
    QAction *bandButton = tools->addAction(QStringLiteral("区域"));
    bandButton->setMenu(bands);
    connect(bandButton, &QAction::triggered, this, [this] { addBand(ReportBand::MasterData); });
    for (ReportObject::Kind kind :
         {ReportObject::Memo, ReportObject::Line, ReportObject::Picture}) {
        QAction *a
            = insert->addAction(objectKindCaption(kind), this, [this, kind] { addObject(kind); });
        tools->addAction(a);
    }
    for (ReportObject::Kind kind : {ReportObject::Shape,
                                    ReportObject::RichText,
                                    ReportObject::Barcode,
                                    ReportObject::Barcode2D,
                                    ReportObject::CheckBox,
                                    ReportObject::Gradient,
                                    ReportObject::CrossTab,
                                    ReportObject::Chart}) {
        insert->addAction(objectKindCaption(kind), this, [this, kind] { addObject(kind); });
    }

    QMenu *page = menuBar()->addMenu(QStringLiteral("页面(&P)"));
    page->addAction(QStringLiteral("页面设置"), this, [this] {
        select({qMax(0, m_view->page())});
        m_properties->setFocus();
    });
    QMenu *zoom = page->addMenu(QStringLiteral("缩放"));
    for (int percent : {50, 75, 100, 150, 200}) {
        zoom->addAction(QStringLiteral("%1%").arg(percent), this, [this, percent] {
            m_view->setZoom(percent / 100.0);
        });
    }
}

void DesignerWindow::buildEditMenu(QToolBar *tools)
{
    QMenu *edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    auto add = [&](const QString &text, const QKeySequence &keys, auto slot, bool tool) {
        QAction *a = edit->addAction(text, this, slot);
        a->setShortcut(keys);
        if (tool)
            tools->addAction(a);
        return a;
    };
    QAction *undo = add(
        QStringLiteral("撤销"), QKeySequence::Undo, [this] { m_document->undo(); }, true);
    QAction *redo = add(
        QStringLiteral("重做"), QKeySequence::Redo, [this] { m_document->redo(); }, true);
    connect(m_document, &DesignDocument::changed, this, [this, undo, redo] {
        undo->setEnabled(m_document->canUndo());
        redo->setEnabled(m_document->canRedo());
    });
    // After this the slot above keeps the state up to date; a new document has nothing to undo or
    // redo.
    undo->setEnabled(false);
    redo->setEnabled(false);
    edit->addSeparator();
    add(QStringLiteral("剪切"), QKeySequence::Cut, &DesignerWindow::cutSelection, false);
    add(QStringLiteral("复制"), QKeySequence::Copy, &DesignerWindow::copySelection, false);
    add(QStringLiteral("粘贴"), QKeySequence::Paste, &DesignerWindow::paste, false);
    add(QStringLiteral("删除"), QKeySequence::Delete, &DesignerWindow::deleteSelection, true);
    edit->addSeparator();
    QMenu *align = edit->addMenu(QStringLiteral("对齐"));
    const QList<QPair<const char *, Align>> aligns = {{"左对齐", Align::Left},
                                                      {"右对齐", Align::Right},
                                                      {"顶端对齐", Align::Top},
                                                      {"底端对齐", Align::Bottom},
                                                      {"水平居中", Align::CenterH},
                                                      {"垂直居中", Align::CenterV}};
    for (const auto &[caption, how] : aligns) {
        const Align a = how;
        align->addAction(QString::fromUtf8(caption), this, [this, a] { alignSelection(a); });
    }
    QMenu *size = edit->addMenu(QStringLiteral("相同大小"));
    const QList<QPair<const char *, Size>> sizes
        = {{"相同宽度", Size::Width}, {"相同高度", Size::Height}, {"相同大小", Size::Both}};
    for (const auto &[caption, how] : sizes) {
        const Size z = how;
        size->addAction(QString::fromUtf8(caption), this, [this, z] { sizeSelection(z); });
    }
}

// Leaves a usable report in each case: the opened one, or an empty one when the file is missing
// (true) or cannot be opened (false, with the reason in error). Each path ends with select({0}),
// because a reference is a set of indexes and an old one means nothing in another report.
bool DesignerWindow::openTemplate(const QString &path, QString *error)
{
    if (!QFileInfo::exists(path)) {
        m_document->newReport();
        select({0});
        return true;
    }
    if (!m_document->open(path, error)) {
        m_document->newReport();
        select({0});
        return false;
    }
    select({0});
    return true;
}

void DesignerWindow::openFile()
{
    // Unsaved changes are settled before the file dialog appears. Cancel stops here, and so does
    // Yes when save() returns false, for example after a cancelled Save As dialog; No goes on and
    // lets the changes go.
    if (m_document->isModified()) {
        const auto answer
            = QMessageBox::question(this,
                                    QStringLiteral("提示"),
                                    QStringLiteral("报表已修改，是否保存？"),
                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !save()))
            return;
    }
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开报表"), QFileInfo(m_document->path()).path(), kFilter);
    if (path.isEmpty())
        return;
    QString error;
    if (!openTemplate(path, &error))
        QMessageBox::warning(
            this, QStringLiteral("提示"), QStringLiteral("无法打开“%1”：%2").arg(path, error));
}

void DesignerWindow::updateTitle()
{
    const QString name = m_document->path().isEmpty() ? QStringLiteral("未命名")
                                                      : QFileInfo(m_document->path()).fileName();
    // Both values go into one arg() call, which replaces the markers in a single pass, so a file
    // name that itself contains %2 stays as it is.
    setWindowTitle(QStringLiteral("Layoro 报表设计 - %1%2")
                       .arg(name, m_document->isModified() ? QStringLiteral(" *") : QString()));
}

// Rebuilds the whole tree from the report. Each page, band and object gets one item, in list
// order, so an item's position equals its index; itemFor() depends on that.
void DesignerWindow::fillTree()
{
    m_filling = true;
    m_tree->clear();
    const auto &pages = m_document->report().pages();
    for (int p = 0; p < pages.size(); ++p) {
        auto *pageItem = new QTreeWidgetItem(m_tree, {pages.at(p).name});
        pageItem->setData(0, Qt::UserRole, QVariantList{p, -1, -1});
        const auto &bands = pages.at(p).bands;
        for (int b = 0; b < bands.size(); ++b) {
            const ReportBand &band = bands.at(b);
            auto *bandItem = new QTreeWidgetItem(
                pageItem, {QStringLiteral("%1 (%2)").arg(band.name, bandKindCaption(band.kind))});
            bandItem->setData(0, Qt::UserRole, QVariantList{p, b, -1});
            for (int o = 0; o < band.objects.size(); ++o) {
                const ReportObject &obj = band.objects.at(o);
                auto *item = new QTreeWidgetItem(
                    bandItem,
                    {QStringLiteral("%1 (%2)").arg(obj.name, objectKindCaption(obj.kind))});
                item->setData(0, Qt::UserRole, QVariantList{p, b, o});
            }
        }
    }
    m_tree->expandAll();
    if (QTreeWidgetItem *current = itemFor(m_view->selection()))
        m_tree->setCurrentItem(current);
    m_filling = false;
}

// Walks down by index: {0, 2, 1} is the second child of the third child of the first top-level
// item. An index out of range gives null from topLevelItem() or child(), and the remaining steps
// are then skipped.
QTreeWidgetItem *DesignerWindow::itemFor(const DesignRef &ref) const
{
    if (!ref.isValid())
        return nullptr;
    QTreeWidgetItem *item = m_tree->topLevelItem(ref.page);
    if (item && ref.band >= 0)
        item = item->child(ref.band);
    if (item && ref.object >= 0)
        item = item->child(ref.object);
    return item;
}

// setSelection() does not emit selectionChanged, so calling this from that signal does not loop. A
// reference that the document does not contain becomes the first page, which lets callers pass one
// that may be out of date.
void DesignerWindow::select(const DesignRef &ref)
{
    const DesignRef target = m_document->contains(ref) ? ref : DesignRef{0};
    m_view->setSelection(target);
    m_properties->setTarget(target);
    m_filling = true;
    if (QTreeWidgetItem *item = itemFor(target))
        m_tree->setCurrentItem(item);
    m_filling = false;
}

DesignRef DesignerWindow::addBand(ReportBand::Kind kind)
{
    const DesignRef ref = m_document->addBand(qMax(0, m_view->page()), kind);
    select(ref);
    return ref;
}

// An object needs a band, so with a page selected this shows a hint and returns an invalid
// reference. With an object selected, the new one goes into the same band.
DesignRef DesignerWindow::addObject(ReportObject::Kind kind)
{
    const DesignRef sel = m_view->selection();
    if (sel.band < 0) {
        statusBar()->showMessage(QStringLiteral("请先选择一个区域"), 8000);
        return {};
    }
    const DesignRef ref = m_document->addObject({sel.page, sel.band}, kind);
    select(ref);
    return ref;
}

// Removing shifts the indexes of what follows, so the old reference may afterwards name a
// neighbour. The next level up is selected instead: the band after objects, the page after a band.
// A selected page is not deleted.
void DesignerWindow::deleteSelection()
{
    const DesignRef sel = m_view->selection();
    if (sel.band < 0)
        return;
    if (sel.isObject()) {
        m_document->removeObjects(m_view->selectedObjects());
        select({sel.page, sel.band});
        return;
    }
    m_document->remove(sel);
    select({sel.page});
}

void DesignerWindow::copySelection()
{
    const QList<DesignRef> objects = m_view->selectedObjects();
    if (!objects.isEmpty())
        QGuiApplication::clipboard()->setText(m_document->copyObjects(objects));
}

// Copies before deleting, as the references are of no use afterwards. The early return also
// protects a selected band, which deleteSelection() would otherwise remove without a copy on the
// clipboard.
void DesignerWindow::cutSelection()
{
    const QList<DesignRef> objects = m_view->selectedObjects();
    if (objects.isEmpty())
        return;
    copySelection();
    deleteSelection();
}

void DesignerWindow::paste()
{
    const DesignRef sel = m_view->selection();
    if (sel.band < 0) {
        statusBar()->showMessage(QStringLiteral("请先选择一个区域"), 8000);
        return;
    }
    const QList<DesignRef> pasted
        = m_document->pasteObjects(QGuiApplication::clipboard()->text(), {sel.page, sel.band});
    if (pasted.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("剪贴板中没有可粘贴的报表对象"), 8000);
        return;
    }
    // select() moves view, table and tree to the first pasted object. setSelectedObjects() then
    // marks them all and emits selectionChanged, which calls select() once more; the group
    // survives because that object is one of the selected ones.
    select(pasted.first());
    m_view->setSelectedObjects(pasted);
}

// All new rectangles are worked out before the first is written, since a write makes the document
// read its report again. They are relative to each object's own band. The current object goes
// through change as well, which leaves it where it is.
void DesignerWindow::reshapeSelection(
    const std::function<void(QRectF *rect, const QRectF &current)> &change)
{
    const QList<DesignRef> objects = m_view->selectedObjects();
    const DesignRef current = m_view->selection();
    if (objects.size() < 2 || !current.isObject())
        return;
    const QRectF to = m_view->objectRect(current);
    QList<QPair<DesignRef, QRectF>> rects;
    for (const DesignRef &ref : objects) {
        QRectF r = m_view->objectRect(ref);
        change(&r, to);
        rects.append({ref, r});
    }
    m_view->setObjectRects(rects);
}

void DesignerWindow::alignSelection(Align align)
{
    reshapeSelection([align](QRectF *r, const QRectF &to) {
        switch (align) {
        case Align::Left:
            r->moveLeft(to.left());
            break;
        case Align::Right:
            r->moveRight(to.right());
            break;
        case Align::Top:
            r->moveTop(to.top());
            break;
        case Align::Bottom:
            r->moveBottom(to.bottom());
            break;
        case Align::CenterH:
            // With a current object from 100 to 150 the centre is 125; an object 20 wide gets left
            // = 125 - 10 = 115 and spans 115 to 135.
            r->moveLeft(to.center().x() - r->width() / 2);
            break;
        case Align::CenterV:
            r->moveTop(to.center().y() - r->height() / 2);
            break;
        }
    });
}

void DesignerWindow::sizeSelection(Size size)
{
    reshapeSelection([size](QRectF *r, const QRectF &to) {
        // The conditions exclude the other choice, so Both passes the two of them. setWidth() and
        // setHeight() leave the top left corner in place.
        if (size != Size::Height)
            r->setWidth(to.width());
        if (size != Size::Width)
            r->setHeight(to.height());
    });
}

bool DesignerWindow::saveTo(const QString &path)
{
    QString error;
    if (!m_document->save(path, &error)) {
        QMessageBox::warning(
            this, QStringLiteral("提示"), QStringLiteral("无法保存“%1”：%2").arg(path, error));
        return false;
    }
    statusBar()->showMessage(QStringLiteral("已保存 %1").arg(path), 5000);
    return true;
}

// Without a path this turns into Save As, so false can mean a failed write or a cancelled dialog.
bool DesignerWindow::save()
{
    if (m_document->path().isEmpty())
        return saveAs();
    return saveTo(m_document->path());
}

bool DesignerWindow::saveAs()
{
    QString path
        = QFileDialog::getSaveFileName(this, QStringLiteral("另存为"), m_document->path(), kFilter);
    if (path.isEmpty())
        return false;
    // A name without an extension gets one: "list" becomes "list.fr3", while "list.xml" stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".fr3");
    return saveTo(path);
}

bool DesignerWindow::renderPreview(RenderedReport *out, QString *error) const
{
    ReportRenderer::Input input;
    for (const QString &name : m_datasets)
        input.datasets.insert(name, nullptr);
    input.variable = [](const QString &, bool *found) {
        *found = false;
        return QVariant();
    };
    return ReportRenderer::render(m_document->report(), input, out, error);
}

void DesignerWindow::preview()
{
    RenderedReport rendered;
    QString error;
    if (!renderPreview(&rendered, &error)) {
        QMessageBox::warning(this, QStringLiteral("提示"), error);
        return;
    }
    ReportOutput::preview(rendered, windowTitle(), this);
}

void DesignerWindow::closeEvent(QCloseEvent *event)
{
    if (m_document->isModified()) {
        const auto answer
            = QMessageBox::question(this,
                                    QStringLiteral("提示"),
                                    QStringLiteral("报表已修改，是否保存？"),
                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // save() runs for Yes alone, through the order of the conditions. Ignoring the event keeps
        // the window open, so a failed or cancelled save does not lose the report.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !save())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

} // namespace Designer
