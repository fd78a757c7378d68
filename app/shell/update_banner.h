#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

namespace selvaro::workspace {
class PharmacyWorkspace;
class UpdateController;
}

namespace selvaro::shell {

// The application update's banner: the offer with its notes, the download's progress, the
// last failure and the ways on (later, in the browser, update and restart now). Shown while
// an update is available and not dismissed.
class UpdateBanner final : public QFrame
{
    Q_OBJECT
public:
    UpdateBanner(workspace::PharmacyWorkspace &workspace, workspace::UpdateController &controller,
                 QString downloadPage, QWidget *parent = nullptr);
    void sync();
    QString text() const;

    // What "تنزيل من المتصفح" opens: the offer's download address, else its web address,
    // else the download page; nothing unless it is an https address.
    static QString browserAddress(const QJsonObject &offer, const QString &downloadPage);

private:
    workspace::PharmacyWorkspace &m_workspace;
    workspace::UpdateController &m_controller;
    QString m_downloadPage;
    QLabel *m_text;
    QLabel *m_error;
    QProgressBar *m_progress;
    QPushButton *m_later;
    QPushButton *m_browser;
    QPushButton *m_install;
};

} // namespace selvaro::shell
