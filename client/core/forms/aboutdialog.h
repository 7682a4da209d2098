#pragma once

#include "basicform.h"

class QLabel;

namespace Client {

// The About box: the program's title and version under the skin's top pictures, and links to
// the maker's web site and mail address.
class AboutDialog : public BasicForm
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QString titleText() const;
    QString versionText() const;
    // The address a link label opens: the web address as shown, the mail address as "mailto:".
    static QString linkTarget(const QString &caption, bool mail);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_version;
    QLabel *m_leftImage;
    QLabel *m_rightImage;
};

} // namespace Client
