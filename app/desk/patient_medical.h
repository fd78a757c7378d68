#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QJsonObject>

#include <optional>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::desk {

// What the patient declared about their health, read once from "orders/<id>/medical-profile"
// when the card is first shown and shown read-only. The order detail makes a new card for
// every order it shows.
class PatientMedicalPanel final : public QFrame
{
    Q_OBJECT
public:
    PatientMedicalPanel(workspace::PharmacyWorkspace &workspace, QString orderId, int currentYear,
                        QWidget *parent = nullptr);
    const QString &orderId() const { return m_orderId; }
    const std::optional<QJsonObject> &answer() const { return m_answer; }
    const QString &error() const { return m_error; }
    bool loading() const { return !m_answer && m_error.isEmpty(); }
    static QString loadFailedText();

public Q_SLOTS:
    void restyle();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _load();
    void _show();

    workspace::PharmacyWorkspace &m_workspace;
    QString m_orderId;
    int m_currentYear;
    bool m_started = false;
    std::optional<QJsonObject> m_answer;
    QString m_error;
    QVBoxLayout *m_body;
    QWidget *m_content = nullptr;
};

} // namespace selvaro::desk
