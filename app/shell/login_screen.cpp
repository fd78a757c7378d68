#include "shell/login_screen.h"

#include "common/deployment_settings.h"
#include "platform/platform_texts.h"
#include "shell/password_reset_dialog.h"
#include "ui/brand_mark.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace selvaro::shell {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

namespace {

QLineEdit *latinField(const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    // E-mail addresses and passwords are Latin text: these fields are never mirrored.
    field->setLayoutDirection(Qt::LeftToRight);
    return field;
}

// std::ceil for the wash's band edges, without a call to the maths library per edge.
int ceilToInt(qreal value)
{
    const int truncated = int(value);
    return truncated + (value > truncated);
}

} // namespace

LoginScreen::LoginScreen(workspace::PharmacyWorkspace &workspace, QWidget *parent,
                         const QString &email)
    : QWidget(parent), m_workspace(workspace)
{
    setObjectName(u"loginScreen"_s);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"loginScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column is narrower than the smallest window: it only ever scrolls up and down, and
    // not before it is shown at its size (see showEvent).
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll = scroll;
    outer->addWidget(scroll);

    // Handed to the scroll area before it has children: no widget changes parents (and takes
    // its style and polish again), and the column is measured once, when it is laid out.
    auto *vertical = new QWidget(scroll->viewport());
    scroll->setWidget(vertical);
    auto *page = new QWidget(vertical);
    auto *pageLayout = new QHBoxLayout(page);
    // The whole card fits the window's opening size (1280 by 720) without scrolling.
    pageLayout->setContentsMargins(24, 12, 24, 12);
    pageLayout->addStretch(1);

    auto *card = new QFrame(page);
    card->setObjectName(u"loginCard"_s);
    card->setProperty("card", true);
    card->setMaximumWidth(504);
    card->setMinimumWidth(360);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(32, 24, 32, 20);
    column->setSpacing(10);

    // 1. Brand, 2. pill, 3. title, 4. subtitle.
    column->addWidget(new ui::BrandMark(72, card), 0, Qt::AlignHCenter);
    auto *pill = ui::makeLabel(platform::loginPillText(), u"pill"_s, card);
    pill->setObjectName(u"loginPill"_s);
    column->addWidget(pill, 0, Qt::AlignHCenter);
    auto *title = ui::makeLabel(u"سلفارو للصيدلية"_s, u"display"_s, card);
    title->setObjectName(u"loginTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *subtitle = ui::makeLabel(u"حساب الموقع نفسه. عملك متصل وآمن."_s, u"subtitle"_s, card);
    subtitle->setObjectName(u"loginSubtitle"_s);
    subtitle->setAlignment(Qt::AlignCenter);
    // One line, far shorter than the narrowest card: a label that wraps would have the whole
    // column laid out height for width, over and over while the scroll area sizes it.
    column->addWidget(subtitle);
    column->addSpacing(8);

    // 5. E-mail.
    auto *emailLabel = ui::makeLabel(u"البريد الإلكتروني"_s, u"fieldLabel"_s, card);
    column->addWidget(emailLabel);
    m_email = latinField(u"loginEmail"_s, card);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_email->setText(email);
    m_at = m_email->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_at->setText(u"البريد الإلكتروني"_s);
    emailLabel->setBuddy(m_email);
    column->addWidget(m_email);

    // 6. Password.
    auto *passwordLabel = ui::makeLabel(u"كلمة المرور"_s, u"fieldLabel"_s, card);
    column->addWidget(passwordLabel);
    m_password = latinField(u"loginPassword"_s, card);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData
                                    | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_lock = m_password->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_lock->setText(u"كلمة المرور"_s);
    m_eye = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_eye->setObjectName(u"loginShowPassword"_s);
    passwordLabel->setBuddy(m_password);
    column->addWidget(m_password);
    connect(m_eye, &QAction::triggered, this, [this] { _setObscure(!m_obscurePassword); });
    connect(m_password, &QLineEdit::returnPressed, this, &LoginScreen::signIn);
    connect(m_email, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    setTabOrder(m_email, m_password);
    _setObscure(true);

    // 7. Forgot the password.
    auto *forgot = ui::makeButton(u"نسيت كلمة المرور؟"_s, u"text"_s, u"loginForgotPassword"_s, card);
    column->addWidget(forgot, 0, Qt::AlignLeading);
    connect(forgot, &QPushButton::clicked, this, &LoginScreen::openPasswordReset);

    // 8. Remember the session.
    auto *rememberRow = new QFrame(card);
    rememberRow->setObjectName(u"loginRememberRow"_s);
    auto *rememberLayout = new QVBoxLayout(rememberRow);
    rememberLayout->setContentsMargins(4, 0, 4, 0);
    rememberLayout->setSpacing(2);
    m_remember = new QCheckBox(u"تذكر الجلسة على هذا الجهاز"_s, rememberRow);
    m_remember->setObjectName(u"loginRemember"_s);
    rememberLayout->addWidget(m_remember);
    auto *rememberNote = ui::makeLabel(u"لا تُحفظ بيانات الطلبات أو المرضى محليًا"_s, u"muted"_s,
                                         rememberRow);
    rememberNote->setObjectName(u"loginRememberNote"_s);
    rememberNote->setContentsMargins(32, 0, 32, 0);
    rememberLayout->addWidget(rememberNote);
    column->addWidget(rememberRow);

    // 9. The last failure.
    m_error = ui::makeLabel({}, u"error"_s, card);
    m_error->setObjectName(u"loginError"_s);
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    // 10. Sign in: always enabled, the screen does not validate.
    // Icon and text sit together in the middle, as one label.
    auto *enter = ui::makeButton({}, u"filled"_s, u"loginSubmit"_s, card);
    enter->setAccessibleName(u"الدخول إلى الصيدلية"_s);
    enter->setMinimumHeight(52);
    auto *enterRow = new QHBoxLayout(enter);
    enterRow->setSpacing(8);
    enterRow->addStretch(1);
    m_enterIcon = new QLabel(enter);
    m_enterIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    enterRow->addWidget(m_enterIcon);
    // The text of a filled button, styled by the application's sheet like every other text
    // (a sheet of its own would give it a font apart from the rest).
    m_enterText = ui::makeLabel(u"الدخول إلى الصيدلية"_s, u"onFilled"_s, enter);
    m_enterText->setObjectName(u"loginSubmitText"_s);
    m_enterText->setAttribute(Qt::WA_TransparentForMouseEvents);
    enterRow->addWidget(m_enterText);
    enterRow->addStretch(1);
    column->addWidget(enter);
    connect(enter, &QPushButton::clicked, this, &LoginScreen::signIn);

    // 11. Divider, then sign-up and support.
    auto *divider = new QFrame(card);
    divider->setProperty("divider", true);
    divider->setFixedHeight(1);
    column->addSpacing(4);
    column->addWidget(divider);
    auto *links = new QHBoxLayout;
    links->setSpacing(8);
    auto *signup = ui::makeButton(u"تسجيل صيدلية جديدة"_s, u"text"_s, u"loginSignup"_s, card);
    auto *support = ui::makeButton(u"دعم واتساب"_s, u"text"_s, u"loginSupport"_s, card);
    links->addWidget(signup, 1);
    links->addWidget(support, 1);
    column->addLayout(links);
    connect(signup, &QPushButton::clicked, this, [] { ui::openExternalLink(deploymentSettings().signupUrl); });
    connect(support, &QPushButton::clicked, this, [] { ui::openExternalLink(deploymentSettings().supportUrl); });

    pageLayout->addWidget(card, 4);
    pageLayout->addStretch(1);
    auto *verticalLayout = new QVBoxLayout(vertical);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addStretch(1);
    verticalLayout->addWidget(page);
    verticalLayout->addStretch(1);
    vertical->setObjectName(u"loginBody"_s);

    connect(&m_workspace, &workspace::PharmacyWorkspace::changed, this, &LoginScreen::_render);
    _render();
    restyle();
}

void LoginScreen::restyle()
{
    const auto &theme = ui::currentTheme();
    _setObscure(m_obscurePassword);
    // The program's first frame is this screen, drawn before the icon font is registered: the
    // icons follow with the restyle that comes with the font (createRootView), so setting up
    // the icon font and its faces does not hold that frame up.
    if (icons::loaded()) {
        m_at->setIcon(icons::icon(icons::alternateEmail, theme.onSurfaceVariant));
        m_lock->setIcon(icons::icon(icons::lock, theme.onSurfaceVariant));
        icons::setGlyph(m_enterIcon, icons::login, 20, theme.onPrimary);
    }
    update();
}

void LoginScreen::signIn()
{
    // The password leaves the field before anything else happens.
    const QString password = m_password->text();
    m_password->clear();
    m_workspace.login(m_email->text(), password, m_remember->isChecked());
}

void LoginScreen::openPasswordReset()
{
    auto &gateway = m_workspace.gateway();
    auto *dialog = new PasswordResetDialog(
        [&gateway](QString email) { return gateway.sendPasswordReset(std::move(email)); },
        m_email->text().trimmed(), window());
    ui::businessDialog(this, dialog);
}

void LoginScreen::paintEvent(QPaintEvent *event)
{
    // A soft diagonal wash from the page colour into a hint of the primary container: the page
    // colour alone up to 55 % of the way from the top-left corner to the bottom-right one, then
    // the tint rising towards that corner.
    const auto &theme = ui::currentTheme();
    QPainter painter(this);
    const QRect area = rect();
    const QRect dirty = event->rect() & area;
    if (dirty.isEmpty())
        return;

    // The tint is laid over the page colour here, once, so every pixel of the wash is opaque.
    const qreal alpha = theme.dark ? 0.35 : 0.55;
    const auto over = [alpha](int tint, int page) {
        return qRound(tint * alpha + page * (1 - alpha));
    };
    const QColor &page = theme.background;
    const QColor &tint = theme.primaryContainer;
    const QColor corner(over(tint.red(), page.red()), over(tint.green(), page.green()),
                        over(tint.blue(), page.blue()));
    // From the page colour to the corner's no channel moves by more than `steps` levels, so the
    // wash is that many bands of one colour each across the diagonal: what the 8-bit picture of
    // the gradient holds anyway. Each row is filled band by band, which costs far less than
    // working out a colour for every pixel.
    const int steps = std::max({std::abs(corner.red() - page.red()),
                                std::abs(corner.green() - page.green()),
                                std::abs(corner.blue() - page.blue())});
    if (steps == 0 || area.width() < 2 || area.height() < 2) {
        painter.fillRect(dirty, page);
        return;
    }
    constexpr qreal washStart = 0.55;
    std::vector<QRgb> colours{page.rgb()};
    for (int step = 0; step < steps; ++step) {
        const qreal t = (step + 0.5) / steps;
        const auto mix = [t](int from, int to) { return qRound(from + (to - from) * t); };
        colours.push_back(qRgb(mix(page.red(), corner.red()), mix(page.green(), corner.green()),
                               mix(page.blue(), corner.blue())));
    }
    // A pixel's place along the diagonal is (x·w + y·h) / (w² + h²), taken at its centre;
    // band `step` begins where that reaches washStart + step · (1 − washStart) / steps, that
    // is at x = starts[step] − y · h / w in row y.
    const qreal w = area.width();
    const qreal h = area.height();
    const qreal lengthSquared = w * w + h * h;
    std::vector<qreal> starts;
    for (int step = 0; step < steps; ++step) {
        const qreal begins = washStart + (1 - washStart) * step / steps;
        starts.push_back((begins * lengthSquared - 0.5 * h) / w - 0.5);
    }
    const qreal slope = h / w;
    // Columns are counted from the dirty rectangle's left edge, as in the picture.
    const qreal left = dirty.left();
    const int width = dirty.width();
    // In slices of rows, so the picture in hand stays small.
    constexpr int sliceRows = 64;
    QImage picture(width, std::min(sliceRows, dirty.height()), QImage::Format_RGB32);
    for (int top = dirty.top(); top <= dirty.bottom(); top += sliceRows) {
        const int rows = std::min(sliceRows, dirty.bottom() + 1 - top);
        picture.fill(page);
        for (int y = top; y < top + rows; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(picture.scanLine(y - top));
            const qreal shift = y * slope + left;
            int x = std::clamp(ceilToInt(starts[0] - shift), 0, width);
            for (int step = 1; step < steps && x < width; ++step) {
                const int end = std::clamp(ceilToInt(starts[step] - shift), x, width);
                std::fill(line + x, line + end, colours[step]);
                x = end;
            }
            std::fill(line + x, line + width, colours.back());
        }
        painter.drawImage(QPoint(dirty.left(), top), picture, QRect(0, 0, width, rows));
    }
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once the column has its size: the scroll range is worked out again (setting the same
    // resizable flag does that) before the bar may show, or it would flash up from the range
    // of the far smaller column that was built.
    QTimer::singleShot(0, m_scroll, [scroll = m_scroll] {
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    });
    // The pharmacist starts typing at once: the address, or after a failed attempt with the
    // address kept, the password.
    QLineEdit *first = m_email->text().isEmpty() ? m_email : m_password;
    QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
}

QString LoginScreen::email() const
{
    return m_email->text();
}

void LoginScreen::_render()
{
    const QString &message = m_workspace.errorMessage();
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

void LoginScreen::_setObscure(bool obscure)
{
    m_obscurePassword = obscure;
    m_password->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    const auto &theme = ui::currentTheme();
    // The open eye offers to show a hidden password; the crossed eye to hide it again.
    if (icons::loaded())
        m_eye->setIcon(icons::icon(obscure ? icons::visibility : icons::visibilityOff,
                                   theme.onSurfaceVariant));
    // The text names the button for screen readers; the tooltip says it to the eye.
    const QString name = obscure ? u"إظهار كلمة المرور"_s : u"إخفاء كلمة المرور"_s;
    m_eye->setText(name);
    m_eye->setToolTip(name);
}

} // namespace selvaro::shell
