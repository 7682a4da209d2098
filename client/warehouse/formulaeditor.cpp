#include "formulaeditor.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "forms/inputdialog.h"
#include "formulafields.h"
#include "formulalines.h"
#include "lookupreplies.h"
#include "messages.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "screens/commandmodel.h"
#include "screens/documentdialog.h"
#include "screens/lineeditor.h"
#include "screens/pickers.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Common;
using namespace Common::Formulas;

namespace Client {

using FormulaLines::numberOf;

namespace {

QString param(const QString &doc, const Field &column)
{
    return ParamDoc::getParam(doc, column);
}

} // namespace

FormulaEditor::FormulaEditor(const QString &caption, bool editing, QWidget *parent)
    : BasicDBForm(parent)
    , m_editing(editing)
    , m_model(std::make_unique<CommandModel>(FunctionCode))
    , m_lines(new DataSetModel(this))
    , m_grid(new QTableView(this))
    , m_header(this, FormulaHeader::Editor, m_lookups)
{
    setWindowTitle(caption);
    buildLayout();
    setupForm();
    initControls();
}

FormulaEditor::~FormulaEditor() = default;

void FormulaEditor::buildLayout()
{
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    for (QRadioButton *radio : m_header.kindButtons()) {
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                kindChanged();
        });
    }
    m_price = edit("Edit_Quote");
    m_priceUnit = new QComboBox(this);
    m_priceUnit->setObjectName(QStringLiteral("ComboBoxUnit"));
    m_converted = new QLabel(this);
    m_converted->setObjectName(QStringLiteral("Label18"));
    // The sale price boxes stand after the portion weight, also for Tab and Enter.
    setTabOrder(m_header.portion(), m_price);
    setTabOrder(m_price, m_priceUnit);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("Lab_Prompt"));
    m_article = edit("Edit_Number");
    NumberBox::fit(m_article);
    m_quantity = edit("Edit_Quantity");
    m_wise = new QComboBox(this);
    m_wise->setObjectName(QStringLiteral("ComboBoxWise"));
    m_other = new QComboBox(this);
    m_other->setObjectName(QStringLiteral("Edit_Other"));
    m_totals = new QLabel(QStringLiteral("合计："), this);
    m_totals->setObjectName(QStringLiteral("Label15"));
    m_totals->setCursor(Qt::PointingHandCursor);
    m_totals->installEventFilter(this);
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    GridModel *gridModel = attachGrid(m_grid, m_lines);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            gridModel,
            &GridModel::sortByColumn);
    connect(m_grid, &QTableView::clicked, this, &FormulaEditor::lineClicked);

    QPushButton *autoNumber = LineEditor::finder(this, "BtnAuto");
    QPushButton *picture = LineEditor::button(this, "BtnPicture", QStringLiteral("..."));
    picture->setToolTip(QStringLiteral("多媒体信息"));
    QPushButton *adjust = LineEditor::finder(this, "BtnAdjust");
    QPushButton *find = LineEditor::finder(this, "BtnFind");
    QPushButton *add = LineEditor::button(this, "BtnAdd", QStringLiteral("添加明细"));
    QPushButton *change = LineEditor::button(this, "BtnEdit", QStringLiteral("修改"));
    QPushButton *remove = LineEditor::button(this, "BtnDel", QStringLiteral("删除"));
    QPushButton *ok = LineEditor::button(this, "BtnOk", QStringLiteral("确定"));
    QPushButton *cancel = LineEditor::button(this, "BtnCancel", QStringLiteral("取消"));
    connect(autoNumber, &QPushButton::clicked, this, &FormulaEditor::fetchNumber);
    connect(picture, &QPushButton::clicked, this, [this] { m_header.editAttachments(); });
    connect(adjust, &QPushButton::clicked, this, [this] {
        QString answer;
        if (inputText(QStringLiteral("重设份重"), QStringLiteral("请输入新的份重"), answer))
            rescaleLines(answer);
    });
    connect(find, &QPushButton::clicked, this, &FormulaEditor::pickArticle);
    connect(add, &QPushButton::clicked, this, [this] { addLine(false); });
    connect(change, &QPushButton::clicked, this, [this] { addLine(true); });
    connect(remove, &QPushButton::clicked, this, &FormulaEditor::deleteSelectedLines);
    for (QPushButton *b : {add, change, remove}) {
        // Lines are typed in a run: after a line command the article edit has the focus again.
        connect(b, &QPushButton::released, m_article, [this] { m_article->setFocus(); });
    }
    connect(ok, &QPushButton::clicked, this, [this] {
        // A formula the server refuses keeps the editor open with its lines.
        if (!checkInput() || !DocumentSave::sendFrom(m_save, this, readDocument()))
            return;
        m_accepted = true;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_header.portion(), &QLineEdit::textChanged, this, &FormulaEditor::showSalePrice);
    connect(m_priceUnit, &QComboBox::activated, this, &FormulaEditor::showSalePrice);

    auto *header = new QGridLayout;
    const QList<FormulaHeader::Cell> cells{m_header.cell(Formula::Code, autoNumber),
                                           m_header.cell(Formula::Range, picture),
                                           m_header.cell(Formula::Colour),
                                           m_header.cell(Formula::Use),
                                           m_header.kindCell(2),
                                           m_header.cell(Formula::ColourNumber),
                                           m_header.cell(Formula::ProductNumber),
                                           m_header.cell(Formula::ProductName),
                                           m_header.cell(Formula::CustomerName),
                                           m_header.cell(Formula::ActualWeight),
                                           m_header.cell(Formula::PortionWeight, adjust),
                                           {QStringLiteral("销售价格："), m_price},
                                           {QStringLiteral("销售单位："), m_priceUnit, m_converted},
                                           m_header.cell(Formula::Mixing),
                                           m_header.cell(Formula::Colourist),
                                           m_header.cell(Formula::Place),
                                           m_header.cell(Formula::Protection),
                                           m_header.cell(Formula::Remark),
                                           m_header.cell(Formula::Date)};
    m_header.layOut(header, cells);
    // Tab walks the header row by row, each button after the box it stands beside, then the
    // lines, the line editor and the commands.
    for (const FormulaHeader::Cell &cell : cells) {
        if (cell.box && cell.extra && cell.extra->focusPolicy() != Qt::NoFocus)
            setTabOrder(cell.box, cell.extra);
    }
    setTabOrder(cells.last().box, m_grid);
    setTabOrder(m_grid, m_article);
    setTabOrder(m_article, find);

    auto *lineEditor = new QGridLayout;
    lineEditor->addWidget(new QLabel(QStringLiteral("货号："), this), 0, 0);
    lineEditor->addWidget(m_article, 0, 1);
    lineEditor->addWidget(find, 0, 2);
    lineEditor->addWidget(new QLabel(QStringLiteral("数量："), this), 0, 3);
    lineEditor->addWidget(m_quantity, 0, 4);
    lineEditor->addWidget(m_wise, 0, 5);
    lineEditor->addWidget(new QLabel(QStringLiteral("说明："), this), 0, 6);
    lineEditor->addWidget(m_other, 0, 7);
    lineEditor->addWidget(m_totals, 1, 0, 1, 5);
    lineEditor->addWidget(add, 1, 5);
    lineEditor->addWidget(change, 1, 6);
    lineEditor->addWidget(remove, 1, 7);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_prompt, 1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_grid, 1);
    layout->addLayout(lineEditor);
    layout->addLayout(buttons);
    resize(760, 560);
}

void FormulaEditor::initControls()
{
    const ClientState &state = clientState();
    m_header.init();
    m_price->setText(QStringLiteral("0"));
    m_wise->addItems({QStringLiteral("代料"), QStringLiteral("客供")});
    m_other->addItems({QStringLiteral("---"), QStringLiteral("分包"), QStringLiteral("附加粉")});
    QStringList units;
    m_lookups.getUnitNames(units);
    units.prepend(QStringLiteral("份"));
    m_priceUnit->addItems(units);
    m_priceUnit->setCurrentIndex(0);
    if (!state.gramIsBase)
        m_priceUnit->setCurrentIndex(m_priceUnit->findText(state.baseUnit));
    m_prompt->setText(QStringLiteral("注意：明细计量单位为") + state.baseUnit);
    m_other->setCurrentIndex(0);
    m_header.setKind(FormulaHeader::kinds().at(state.gramIsBase ? 0 : 1));
    kindChanged();

    // Enter in the customer box opens the customer picker instead of moving on.
    unwire(m_header.customer());
    for (QWidget *w : {m_header.customer(),
                       static_cast<QWidget *>(m_price),
                       static_cast<QWidget *>(m_header.realWeight()),
                       static_cast<QWidget *>(m_quantity),
                       static_cast<QWidget *>(m_header.number()),
                       static_cast<QWidget *>(m_other)})
        w->installEventFilter(this);
}

bool FormulaEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_totals && event->type() == QEvent::MouseButtonRelease) {
        toggleTotals();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && watched == m_header.customer()) {
            pickCustomer();
            return true;
        }
        if (enter && watched == m_other) {
            addLine(false);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_price) {
            normalizeFloatEdit(m_price);
            showSalePrice();
        } else if (watched == m_header.realWeight() || watched == m_quantity) {
            normalizeFloatEdit(static_cast<QLineEdit *>(watched));
        } else if (watched == m_header.number()) {
            // Only when the user moves on within the editor: not when another window (a
            // message, the picker) comes up or the editor closes.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (isVisible() && reason != Qt::ActiveWindowFocusReason
                && reason != Qt::PopupFocusReason)
                checkNumber();
        }
    }
    return BasicDBForm::eventFilter(watched, event);
}

void FormulaEditor::kindChanged()
{
    m_wise->setEnabled(m_header.kind() != FormulaHeader::kinds().at(0));
    m_wise->setCurrentIndex(0);
}

void FormulaEditor::prefill()
{
    const ClientState &state = clientState();
    m_header.setCustomerName(state.lastCustomer);
    if (!state.finishedTemplate.isEmpty()) {
        m_header.load(state.finishedTemplate, true);
        kindChanged();
    }
    loadLines(QStringLiteral("-1"));
}

void FormulaEditor::loadFormula(const QString &d)
{
    m_header.load(d);
    loadLines(ParamDoc::getParam(d, Formula::Id));
    kindChanged();

    QString quote;
    if (m_lookups.findQuotePrice(m_header.number()->text(), m_header.customerName(), quote)) {
        m_price->setText(param(quote, Common::Lookups::LatestPrice::Price));
        m_priceUnit->setCurrentIndex(
            m_priceUnit->findText(param(quote, Common::Lookups::LatestPrice::Unit)));
        showSalePrice();
    }
}

void FormulaEditor::loadLines(const QString &materialNo)
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, FunctionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::Op::Lines);
    ParamDoc::setParam(request, Formula::Id, materialNo);
    if (m_model->requestInto(request, *m_lines)) {
        m_lines->setEditable(true);
        m_lines->hideFields({Common::Formulas::FormulaLine::Item,
                             Common::Docs::Prices::ListPrice,
                             Common::Docs::LineRows::LineNumber});
    }
}

void FormulaEditor::fetchNumber()
{
    QLineEdit *box = m_header.number();
    QString number = box->text();
    const bool ok
        = clientState().autoCustumer
              ? m_lookups.getCustomerAutoNumber(FunctionCode, m_header.customerName(), number)
              : m_lookups.getAutoNumber(FunctionCode, number);
    if (ok)
        box->setText(number);
}

void FormulaEditor::checkNumber()
{
    if (!m_editing && m_lookups.finishedNumberExists(m_header.number()->text()))
        Messages::plain(this, QStringLiteral("配方编号已经存在！"));
}

void FormulaEditor::pickCustomer()
{
    QString customer;
    if (selectCustomer(customer, m_header.customerName()))
        m_header.setCustomerName(param(customer, Common::Lookups::Customer::Name));
}

bool FormulaEditor::refuse(QWidget *focus, const QString &message)
{
    if (focus)
        focus->setFocus();
    Messages::info(this, message);
    return false;
}

void FormulaEditor::addLine(bool editing)
{
    if (m_article->text().trimmed().isEmpty()) {
        refuse(m_article, QStringLiteral("资料录入不完整！"));
        return;
    }
    if (m_quantity->text().trimmed().isEmpty() || !(numberOf(m_quantity->text()) > 0)) {
        refuse(m_quantity, QStringLiteral("资料录入不完整！"));
        return;
    }
    QString item;
    const StorageLookups::Kinds kinds = m_header.kind() == FormulaHeader::kinds().at(0)
                                            ? StorageLookups::Kinds::RawMaterialsAndPremixes
                                            : StorageLookups::Kinds::All;
    if (!m_lookups.findMateriel(m_article->text(), kinds, true, item)) {
        refuse(nullptr, QStringLiteral("货号[") + m_article->text() + QStringLiteral("]不存在！"));
        return;
    }
    const QString key = Common::Formulas::FormulaLine::Item;
    const qint64 found = param(item, Common::Lookups::Material::Id).toLongLong();
    const int current = GridModel::currentRow(m_grid);
    const bool own = editing && current >= 0 && m_lines->value(current, key).toLongLong() == found;
    if (!own) {
        for (int r = 0; r < m_lines->recordCount(); ++r) {
            if (m_lines->value(r, key).toLongLong() == found) {
                refuse(nullptr, QStringLiteral("明细资料有重复更新不成功！"));
                return;
            }
        }
    }
    QVariantMap values{
        {key, found},
        {Common::Docs::LineRows::Code, m_article->text()},
        {Common::Docs::LineRows::OriginalCode,
         param(item, Common::Lookups::Material::OriginalCode)},
        {Common::Docs::LineRows::Category, param(item, Common::Lookups::Material::Category)},
        {Common::Docs::LineRows::Colour, param(item, Common::Lookups::Material::Colour)},
        {Common::Docs::LineRows::Protection, param(item, Common::Lookups::Material::Protection)},
        {Common::Docs::LineRows::Kind, param(item, Common::Lookups::Material::Kind)},
        {Common::Docs::LineRows::Range, param(item, Common::Lookups::Material::Range)},
        {Common::Formulas::FormulaLine::Weight, numberOf(m_quantity->text())},
        {Common::Docs::Prices::ListPrice, param(item, Common::Lookups::Material::Price)},
        {Common::Formulas::FormulaLine::Mode, m_wise->currentText()},
        {Common::Formulas::FormulaLine::Note, m_other->currentText()},
    };
    if (editing) {
        if (current < 0)
            return;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            m_lines->setValue(current, it.key(), it.value());
    } else {
        QList<QVariant> numbers;
        for (int r = 0; r < m_lines->recordCount(); ++r)
            numbers.append(m_lines->value(r, Common::Docs::LineRows::LineNumber));
        values.insert(Common::Docs::LineRows::LineNumber, FormulaLines::nextLineNumber(numbers));
        m_lines->appendRecord(values);
    }
    recalcWeights();
    showCostTotals();
}

void FormulaEditor::deleteSelectedLines()
{
    QList<int> rows = GridModel::selectedRows(m_grid);
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : std::as_const(rows))
        m_lines->deleteRecord(row);
    recalcWeights();
    showCostTotals();
    m_grid->clearSelection();
}

void FormulaEditor::lineClicked()
{
    const QList<int> rows = GridModel::selectedRows(m_grid);
    if (rows.size() != 1)
        return;
    const int row = rows.first();
    m_article->setText(m_lines->text(row, Common::Docs::LineRows::Code));
    m_quantity->setText(m_lines->text(row, Common::Formulas::FormulaLine::Weight));
    const int wise = m_wise->findText(m_lines->text(row, Common::Formulas::FormulaLine::Mode));
    if (wise >= 0)
        m_wise->setCurrentIndex(wise);
}

void FormulaEditor::pickArticle()
{
    QString item;
    if (!selectMateriel(item, m_header.kind() == FormulaHeader::kinds().at(0) ? 2 : 3, false))
        return;
    m_article->setText(param(item, Common::Lookups::Material::Code));
    m_quantity->setFocus();
}

static QList<FormulaLines::Line> lineFigures(const DataSetModel &lines)
{
    QList<FormulaLines::Line> figures;
    for (int r = 0; r < lines.recordCount(); ++r)
        figures.append({lines.value(r, Common::Formulas::FormulaLine::Weight).toDouble(),
                        lines.value(r, Common::Docs::Prices::ListPrice)});
    return figures;
}

void FormulaEditor::recalcWeights()
{
    if (!m_lines->isActive() || m_lines->recordCount() == 0)
        return;
    const QString total
        = FormulaLines::weightText(FormulaLines::totalWeight(lineFigures(*m_lines)));
    m_header.portion()->setText(total);
    m_header.realWeight()->setText(total);
}

void FormulaEditor::showCostTotals()
{
    if (!m_totalsOn)
        return;
    QString text = m_totals->text();
    if (FormulaLines::costTotals(lineFigures(*m_lines),
                                 numberOf(m_header.portion()->text()),
                                 FormulaLines::baseUnitsPerKilogram(clientState().gramIsBase),
                                 text))
        m_totals->setText(text);
}

void FormulaEditor::toggleTotals()
{
    m_totalsOn = !m_totalsOn;
    if (m_totalsOn)
        showCostTotals();
    else
        m_totals->setText(QStringLiteral("合计："));
}

void FormulaEditor::showSalePrice()
{
    const QString unit = m_priceUnit->currentText();
    const bool perPortion = unit.compare(QStringLiteral("份"), Qt::CaseInsensitive) == 0;
    QString row;
    const bool found = !perPortion && m_lookups.findUnit(unit, row);
    QString text = m_converted->text();
    if (FormulaLines::salePrice(numberOf(m_price->text()),
                                numberOf(m_header.portion()->text()),
                                perPortion,
                                found,
                                numberOf(param(row, Common::Lookups::Unit::Ratio)),
                                FormulaLines::baseUnitsPerKilogram(clientState().gramIsBase),
                                text))
        m_converted->setText(text);
}

void FormulaEditor::rescaleLines(const QString &answer)
{
    QList<double> weights;
    for (int r = 0; r < m_lines->recordCount(); ++r)
        weights.append(m_lines->value(r, Common::Formulas::FormulaLine::Weight).toDouble());
    if (!FormulaLines::rescale(weights, numberOf(m_header.portion()->text()), numberOf(answer)))
        return;
    for (int r = 0; r < weights.size(); ++r)
        m_lines->setValue(r, Common::Formulas::FormulaLine::Weight, weights.at(r));
    recalcWeights();
    showCostTotals();
}

bool FormulaEditor::checkInput()
{
    if (!m_header.checkInput())
        return false;
    if (!m_lines->isActive() || m_lines->recordCount() == 0)
        return refuse(m_article, QStringLiteral("明细不能为空！"));
    const ClientState &state = clientState();
    const QString finished = QString::number(state.finished);
    if (m_header.kind() != FormulaHeader::kinds().at(0) && state.checkFinished
        && m_header.portion()->text().compare(finished, Qt::CaseInsensitive) != 0)
        return refuse(m_article,
                      QStringLiteral("色母或抽粒的份重必需是") + finished + state.baseUnit
                          + QStringLiteral("！"));
    return true;
}

QString FormulaEditor::readDocument()
{
    QString d;
    if (m_lines->isActive() && m_lines->recordCount() > 0)
        ParamDoc::setParam(d, Formula::Lines, m_lines->toXml());
    m_header.write(d,
                   {Formula::Code,
                    Formula::Colour,
                    Formula::Use,
                    Formula::Range,
                    Formula::Category,
                    Formula::ColourNumber,
                    Formula::Customer,
                    Formula::ProductNumber,
                    Formula::ProductName,
                    Formula::ActualWeight,
                    Formula::PortionWeight,
                    Formula::Protection,
                    Formula::Attachments,
                    Formula::Remark,
                    Formula::Mixing,
                    Formula::Colourist,
                    Formula::Place,
                    Formula::Date,
                    Formula::CustomerName});
    QString quoteNo;
    const bool quote = numberOf(m_price->text()) > 0;
    ParamDoc::setParam(d, Formula::CreateQuote, quote);
    if (quote) {
        m_lookups.getAutoNumber(QuoteFunctionCode, quoteNo);
        ParamDoc::setParam(d, Formula::QuotePrice, m_price->text());
        ParamDoc::setParam(d, Formula::QuoteUnit, m_priceUnit->currentText());
        ParamDoc::setParam(d, Formula::QuoteNumber, quoteNo);
        ParamDoc::setParam(d, Formula::UpdateQuote, clientState().updateQuote);
    }
    return d;
}

static bool runEditor(const QString &caption, bool editing, QString &document, DocumentSave *save)
{
    FormulaEditor dialog(caption, editing, QApplication::activeWindow());
    dialog.setSave(save);
    if (editing)
        dialog.loadFormula(document);
    else
        dialog.prefill();
    DialogRunner::exec(&dialog);
    document = dialog.readDocument();
    // Only a confirmed formula becomes the template of the next one.
    if (dialog.accepted()) {
        clientState().finishedTemplate = document;
        clientState().lastCustomer = ParamDoc::getParam(document, Formula::CustomerName);
    }
    return dialog.accepted();
}

bool newFinished(QString &document, DocumentSave *save)
{
    return runEditor(QStringLiteral("新增配方"), false, document, save);
}

bool editFinished(QString &document, DocumentSave *save)
{
    return runEditor(QStringLiteral("修改配方"), true, document, save);
}

} // namespace Client
