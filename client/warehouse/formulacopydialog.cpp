#include "formulacopydialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "documentreplies.h"
#include "formulafields.h"
#include "paramdoc.h"
#include "protocol.h"
#include "screens/commandmodel.h"
#include "screens/lineeditor.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;
using namespace Common::Formulas;

namespace Client {

FormulaCopyDialog::FormulaCopyDialog(QWidget *parent)
    : BasicDBForm(parent)
    , m_model(std::make_unique<CommandModel>(FunctionCode))
    , m_lines(new DataSetModel(this))
    , m_grid(new QTableView(this))
    , m_header(this, FormulaHeader::Restore, m_lookups)
{
    setWindowTitle(QStringLiteral("恢复配方"));
    auto *prompt
        = new QLabel(QStringLiteral("注意：明细计量单位为") + clientState().baseUnit, this);
    prompt->setObjectName(QStringLiteral("Lab_Prompt"));
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    attachGrid(m_grid, m_lines);

    QPushButton *picture = LineEditor::button(this, "BtnPicture", QStringLiteral("..."));
    picture->setToolTip(QStringLiteral("多媒体信息"));
    QPushButton *ok = LineEditor::button(this, "BtnOk", QStringLiteral("确定"));
    QPushButton *cancel = LineEditor::button(this, "BtnCancel", QStringLiteral("取消"));
    connect(picture, &QPushButton::clicked, this, [this] { m_header.editAttachments(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (checkInput()) {
            m_accepted = true;
            accept();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The kind buttons and the attachments under the fields.
    m_header.kindRow()->addWidget(picture);
    auto *header = new QGridLayout;
    m_header.layOut(header, m_header.cells() << m_header.kindCell(3));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(prompt, 1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    // Tab walks the fields, the kind and its attachments, then the lines and the commands.
    setTabOrder(picture, m_grid);
    resize(720, 480);
    setupForm();
    m_header.init();
}

FormulaCopyDialog::~FormulaCopyDialog() = default;

void FormulaCopyDialog::loadCopy(const QString &d)
{
    m_header.load(d);
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, FunctionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::Op::Lines);
    ParamDoc::setParam(request, FormulaCopy::Id, ParamDoc::getParam(d, FormulaCopy::Id));
    if (m_model->requestInto(request, *m_lines))
        hideField(Common::Docs::StockLine::Item, m_lines);
}

bool FormulaCopyDialog::checkInput()
{
    return m_header.checkInput();
}

QString FormulaCopyDialog::readDocument()
{
    QString d;
    m_header.writeRow(d);
    return d;
}

bool restoreFinishedCopy(QString &document)
{
    FormulaCopyDialog dialog(QApplication::activeWindow());
    dialog.loadCopy(document);
    DialogRunner::exec(&dialog);
    document = dialog.readDocument();
    return dialog.accepted();
}

} // namespace Client
