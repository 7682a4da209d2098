#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace Client {

// The scale port search ("串口信息"): tries the ports COM64 down to COM2 with the probe it is
// given and closes itself on the first port found; when none is, a fallback may still name one
// (a port the settings name that opened but sent nothing). While it searches its button reads
// "取消"; after a search that found nothing it reads "重新搜索" and starts the search again.
class PortSearchDialog : public QDialog
{
    Q_OBJECT
public:
    // Answers whether the named port was found (and opened by the caller).
    using Probe = std::function<bool(const QString &name)>;
    // After a whole search without a port found: the name of a port opened instead, or empty.
    using Fallback = std::function<QString()>;

    explicit PortSearchDialog(QWidget *parent = nullptr);

    void setProbe(Probe probe) { m_probe = std::move(probe); }
    void setFallback(Fallback fallback) { m_fallback = std::move(fallback); }
    void searchPorts();
    void cancel() { m_cancelled = true; }
    bool found() const { return m_found; }
    // The port found, empty when none.
    QString foundPort() const { return m_foundPort; }

    QLabel *titleLabel() const { return m_title; }
    QPushButton *okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void buttonClicked();

    Probe m_probe;
    Fallback m_fallback;
    QLabel *m_title;
    QPushButton *m_ok;
    QString m_foundPort;
    bool m_found = false;
    bool m_cancelled = false;
    bool m_activated = false;
};

} // namespace Client
