#include "desk/patient_medical.h"

#include "common/api_failure.h"
#include "api/request_paths.h"
#include "desk/desk_paint.h"
#include "rules/order_desk_rules.h"
#include "ui/builders.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace selvaro::desk {

using namespace Qt::Literals::StringLiterals;
using workspace::ConnectionPhase;

void PatientMedicalPanel::restyle()
{
    restyleGlyphs(this);
}

QString PatientMedicalPanel::loadFailedText()
{
    return u"تعذّر تحميل المعلومات الطبية. أعد فتح الطلب للمحاولة."_s;
}

PatientMedicalPanel::PatientMedicalPanel(workspace::PharmacyWorkspace &workspace, QString orderId,
                                         int currentYear, QWidget *parent)
    : QFrame(parent)
    , m_workspace(workspace)
    , m_orderId(std::move(orderId))
    , m_currentYear(currentYear)
{
    setObjectName(u"patientMedicalPanel"_s);
    setProperty("card", true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(8);
    auto *heading = new QHBoxLayout;
    auto *icon = new QLabel(this);
    setGlyph(icon, ui::icons::healthAndSafety, GlyphRole::primary, 20);
    heading->addWidget(icon);
    auto *title = ui::makeLabel(u"المعلومات الطبية للمريض"_s, u"subtitle"_s, this);
    title->setObjectName(u"medicalTitle"_s);
    heading->addWidget(title, 1);
    column->addLayout(heading);
    m_body = new QVBoxLayout;
    column->addLayout(m_body);
    _show();
}

void PatientMedicalPanel::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!m_started) {
        m_started = true;
        _load();
    }
}

QCoro::Task<> PatientMedicalPanel::_load()
{
    QPointer<PatientMedicalPanel> self(this);
    const QString pharmacy = m_workspace.pharmacyId();
    auto &workspace = m_workspace;
    try {
        const QString path = api::orderPath(m_orderId) + QStringLiteral("/medical-profile");
        const QJsonObject answer = co_await workspace.gateway().get(path, pharmacy);
        if (!self || workspace.phase() != ConnectionPhase::online ||
            workspace.pharmacyId() != pharmacy)
            co_return;
        m_answer = answer;
        _show();
    } catch (const api::ApiFailure &failure) {
        if (!self)
            co_return;
        if (failure.locksWorkspace()) {
            workspace.lock(failure.message());
            co_return;
        }
        m_error = loadFailedText();
        _show();
    } catch (...) {
        if (!self)
            co_return;
        m_error = loadFailedText();
        _show();
    }
}

void PatientMedicalPanel::_show()
{
    delete m_content;
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_body->addWidget(m_content);
    if (!m_error.isEmpty()) {
        auto *error = ui::makeLabel(m_error, u"error"_s, m_content);
        error->setObjectName(u"medicalError"_s);
        error->setWordWrap(true);
        column->addWidget(error);
        return;
    }
    if (!m_answer) {
        auto *bar = new QProgressBar(m_content);
        bar->setObjectName(u"medicalProgress"_s);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumHeight(4);
        bar->setAccessibleName(u"جارٍ تحميل المعلومات الطبية"_s);
        column->addWidget(bar);
        return;
    }
    const MedicalProfileView v = medicalProfileView(*m_answer, m_currentYear);
    auto *chips = new QHBoxLayout;
    auto *gender = ui::makeLabel(v.gender, u"chip"_s, m_content);
    gender->setObjectName(u"medicalGender"_s);
    auto *age = ui::makeLabel(v.age, u"chip"_s, m_content);
    age->setObjectName(u"medicalAge"_s);
    chips->addWidget(gender);
    chips->addWidget(age);
    chips->addStretch(1);
    column->addLayout(chips);
    const auto line = [&](const QString &text, const QString &name, bool selectable) {
        auto *label = ui::makeLabel(text, {}, m_content);
        label->setObjectName(name);
        label->setWordWrap(true);
        if (selectable)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    };
    line(v.chronic, u"medicalChronic"_s, false);
    line(v.allergies, u"medicalAllergies"_s, false);
    if (!v.notes.isEmpty())
        line(v.notes, u"medicalNotes"_s, true);
    auto *source = ui::makeLabel(v.source, u"muted"_s, m_content);
    source->setObjectName(u"medicalSource"_s);
    source->setWordWrap(true);
    column->addWidget(source);
    if (v.ageIsEstimate) {
        auto *note = ui::makeLabel(u"العمر تقريبي محسوب من سنة الميلاد."_s, u"muted"_s, m_content);
        note->setObjectName(u"medicalAgeNote"_s);
        column->addWidget(note);
    }
}

} // namespace selvaro::desk
