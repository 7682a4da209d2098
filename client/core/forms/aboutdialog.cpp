/*
 * Builds a small fixed-size dialog with a banner of two skin pictures, the title, the version and
 * two links. The constructor lays out the widgets, and the pictures are filled in when the dialog
 * is shown. A click on a link passes its target to ClientUtil::shellOpen.
 */
#include "aboutdialog.h"

#include "clientapp.h"
#include "clientutil.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Client {

namespace {

const char *const WebAddress = "http://www.lanze-color.example";
const char *const MailAddress = "service@lanze-color.example";

// The label shows rich text, so target and caption are escaped; a "&" in either would otherwise be
// read as markup. The parent owns the label.
QLabel *linkLabel(const QString &caption, bool mail, QWidget *parent)
{
    auto *label = new QLabel(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(AboutDialog::linkTarget(caption, mail).toHtmlEscaped(), caption.toHtmlEscaped()),
        parent);
    label->setCursor(Qt::PointingHandCursor);
    // QLabel emits this signal because opening external links by itself is off by default.
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString &target) {
        ClientUtil::shellOpen(target, false);
    });
    return label;
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : BasicForm(parent)
    , m_title(new QLabel(ClientApp::applicationTitle(), this))
    , m_version(
          new QLabel(QStringLiteral("版本号：") + QCoreApplication::applicationVersion(), this))
    , m_leftImage(new QLabel(this))
    , m_rightImage(new QLabel(this))
{
    setWindowTitle(QStringLiteral("关于"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    m_title->setObjectName(QStringLiteral("Lab_Title"));
    m_version->setObjectName(QStringLiteral("Lab_Version"));
    m_rightImage->setScaledContents(true);
    // With scaled contents and the stretch of 1 below, this picture fills the width left of the
    // banner; the small minimum lets it shrink below the picture's own width.
    m_rightImage->setMinimumWidth(1);

    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(m_leftImage);
    top->addWidget(m_rightImage, 1);

    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("BtnOk"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *web = linkLabel(QString::fromLatin1(WebAddress), false, this);
    web->setObjectName(QStringLiteral("Lab_Web"));
    auto *mail = linkLabel(QString::fromLatin1(MailAddress), true, this);
    mail->setObjectName(QStringLiteral("Lab_Mail"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addLayout(top);
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (QWidget *w : {static_cast<QWidget *>(m_title),
                       static_cast<QWidget *>(m_version),
                       static_cast<QWidget *>(web),
                       static_cast<QWidget *>(mail)}) {
        layout->addWidget(w, 0, Qt::AlignHCenter);
    }
    layout->addWidget(close, 0, Qt::AlignHCenter);
    setupForm();
}

// The files are read at each show, so a skin changed in between is picked up. A picture that
// cannot be loaded leaves its label empty.
void AboutDialog::showEvent(QShowEvent *event)
{
    m_leftImage->setPixmap(QPixmap(ClientUtil::skinFileName(QStringLiteral("TOPLeft.bmp"))));
    m_rightImage->setPixmap(QPixmap(ClientUtil::skinFileName(QStringLiteral("TOPLine.bmp"))));
    BasicForm::showEvent(event);
}

QString AboutDialog::titleText() const
{
    return m_title->text();
}

QString AboutDialog::versionText() const
{
    return m_version->text();
}

// A mail caption "a@b" becomes "mailto:a@b"; a web caption already is its own target.
QString AboutDialog::linkTarget(const QString &caption, bool mail)
{
    return mail ? QStringLiteral("mailto:") + caption : caption;
}

} // namespace Client
